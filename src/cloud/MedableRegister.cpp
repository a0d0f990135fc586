/*
 * Turns the entered sign-up details into the POST body sent to the "/accounts/register" endpoint,
 * leaving out gender, birth date and country when they were not given.
 */
#include "cloud/MedableRegister.h"

#include "cloud/UserInfo.h"

#include <cstdio>

namespace Medable {

MedableRegister::MedableRegister(const std::string& key, const UserInfo& info, const std::string& apiUrl)
    : MedableRequest(key, "") {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/accounts/register");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    rapidjson::Value name(rapidjson::kObjectType);
    name.AddMember("first", jsonText(info.firstName, a), a);
    body.AddMember("name", name, a);
    body.AddMember("c_agree_emails", info.agreeEmails, a);
    body.AddMember("email", jsonText(info.email, a), a);
    // Prefix and number are joined with nothing between them, so "+1" and "5550100" go out as
    // "+15550100".
    body.AddMember("mobile", jsonText(info.phonePrefix + info.phoneNumber, a), a);
    body.AddMember("password", jsonText(info.password, a), a);
    // 0 means no gender was given and the member is left out; 2 becomes "m" and every other value
    // "f".
    if (info.gender != 0) {
        body.AddMember("gender", info.gender == 2 ? "m" : "f", a);
    }
    // The date goes as "YYYY-MM-DD" from its numbers; the shown text depends on the language.
    if (info.dobYear > 0 && info.dobMonth > 0 && info.dobDay > 0) {
        char dob[40];
        std::snprintf(dob, sizeof dob, "%04d-%02d-%02d", info.dobYear, info.dobMonth, info.dobDay);
        body.AddMember("dob", rapidjson::Value(dob, a), a);
    } else if (!info.dateOfBirth.empty()) {
        body.AddMember("dob", jsonText(info.dateOfBirth, a), a);
    }
    if (!info.countryName.empty()) {
        body.AddMember("c_user_country", jsonText(info.countryCode, a), a);
    }
    // Comes last: the body is written out as it stands at this call.
    setPostData(body);
}

}  // namespace Medable
