/*
 * Builds the complete sign-in request in its constructor: the e-mail and password become JSON
 * values in the body's own allocator, and the finished body is set last.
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
    body.AddMember("email", jsonText(email, a), a);
    body.AddMember("password", jsonText(password, a), a);
    setPostData(body);
}

}  // namespace Medable
