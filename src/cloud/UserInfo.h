// UserInfo: the credentials and sign-up details being entered, one record for the whole process.
//
//   Medable::UserInfo* info = Medable::UserInfo::getInstance();
//   info->email = "ann@example.com";
//   if (info->isDirty()) ...
#pragma once

#include <string>

namespace Medable {

class UserInfo {
public:
    static UserInfo* getInstance();
    static void releaseInstance();

    // Empties the credentials and the profile.
    void clear();
    void clearProfileInfo();
    void setLegalsAccepted(bool accepted) { legalsAccepted = accepted ? 1 : 0; }
    bool getLegalsAccepted() const { return legalsAccepted == 1; }
    // Whether anything of a sign-up has been entered.
    bool isDirty() const;

    std::string email;
    std::string password;
    std::string storedFingerprint;
    std::string verificationCode;
    std::string firstName;
    int dobDay = -1;
    int dobMonth = -1;
    int dobYear = -1;
    int gender = 0;          // 0 not set, 1 female, 2 male
    int legalsAccepted = 2;  // 2 not answered, 1 accepted
    std::string phonePrefix;
    std::string phoneNumber;
    std::string countryName;
    std::string countryCode;
    std::string dateOfBirth;
    std::string phoneCountryCode;
    bool agreeEmails = false;

private:
    static UserInfo* ms_instance;
};

}  // namespace Medable
