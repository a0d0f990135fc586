/*
 * Builds a sign-in body that carries the e-mail and password together with a nested location
 * object, all in the constructor, so the request is complete once made.
 */
#include "cloud/MedableLocationVerify.h"


namespace Medable {

MedableLocationVerify::MedableLocationVerify(const std::string& key, const std::string& code, const std::string& email,
                                             const std::string& password, const std::string& cookie,
                                             const std::string& locationName, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/accounts/login");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    body.AddMember("email", jsonText(email, a), a);
    body.AddMember("password", jsonText(password, a), a);
    rapidjson::Value location(rapidjson::kObjectType);
    location.AddMember("verificationToken", jsonText(code, a), a);
    location.AddMember("locationName", jsonText(locationName, a), a);
    location.AddMember("singleUse", false, a);
    // AddMember moves the value and leaves `location` null, so its members must be in place before
    // this; they use the body's allocator, which owns their memory.
    body.AddMember("location", location, a);
    setPostData(body);
}

}  // namespace Medable
