#include "cloud/MedableResetPassword.h"

#include "cloud/MedableManager.h"

namespace Medable {

MedableResetPassword::MedableResetPassword(const std::string& key, const std::string& email)
    : MedableRequest(key, "") {
    setRequestType(Type::POST);
    setUrl(MedableManager::ms_medableApiUrlFull + "/accounts/request-password-reset");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    body.AddMember("email", rapidjson::Value(email.c_str(), a), a);
    setPostData(body);
}

}  // namespace Medable
