/*
 * Builds a complete POST in its constructor, with an empty cookie and a JSON body whose one
 * member, the email, is copied into the document's allocator.
 */
#include "cloud/MedableResetPassword.h"


namespace Medable {

MedableResetPassword::MedableResetPassword(const std::string& key, const std::string& email, const std::string& apiUrl)
    : MedableRequest(key, "") {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/accounts/request-password-reset");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    body.AddMember("email", rapidjson::Value(email.c_str(), a), a);
    setPostData(body);
}

}  // namespace Medable
