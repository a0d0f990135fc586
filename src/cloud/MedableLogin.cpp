/*
 * Builds the JSON body {"email":"...","password":"..."} for the sign-in, copying both texts into
 * the document's allocator, and passes key and cookie on to the base request.
 */
#include "cloud/MedableLogin.h"


namespace Medable {

MedableLogin::MedableLogin(const std::string& key, const std::string& email, const std::string& password,
                           const std::string& cookie, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/accounts/login");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    body.AddMember("email", rapidjson::Value(email.c_str(), a), a);
    body.AddMember("password", rapidjson::Value(password.c_str(), a), a);
    setPostData(body);
}

}  // namespace Medable
