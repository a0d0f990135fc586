/*
 * Posts the e-mail and password to the same address as the ordinary sign-in, plus a "location"
 * object that holds the verification code, the location's name and singleUse false.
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
    body.AddMember("email", rapidjson::Value(email.c_str(), a), a);
    body.AddMember("password", rapidjson::Value(password.c_str(), a), a);
    rapidjson::Value location(rapidjson::kObjectType);
    location.AddMember("verificationToken", rapidjson::Value(code.c_str(), a), a);
    location.AddMember("locationName", rapidjson::Value(locationName.c_str(), a), a);
    location.AddMember("singleUse", false, a);
    // AddMember moves the value and leaves `location` null, so its members have to be added before
    // this line.
    body.AddMember("location", location, a);
    setPostData(body);
}

}  // namespace Medable
