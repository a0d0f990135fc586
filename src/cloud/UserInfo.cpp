/*
 * Manages the single sign-up record: it is created on first use, lives until released, and can be
 * reset fully or without touching the credentials.
 */
#include "cloud/UserInfo.h"

namespace Medable {

UserInfo* UserInfo::ms_instance = nullptr;

UserInfo* UserInfo::getInstance() {
    if (!ms_instance) {
        ms_instance = new UserInfo();
    }
    return ms_instance;
}

void UserInfo::releaseInstance() {
    delete ms_instance;
    // Resetting the pointer lets the next getInstance() build a fresh record; pointers fetched
    // earlier are no longer valid.
    ms_instance = nullptr;
}

void UserInfo::clear() {
    email.clear();
    password.clear();
    storedFingerprint.clear();
    verificationCode.clear();
    clearProfileInfo();
}

void UserInfo::clearProfileInfo() {
    dobDay = dobMonth = dobYear = -1;
    legalsAccepted = 2;
    gender = 0;
    firstName.clear();
    phonePrefix.clear();
    phoneNumber.clear();
    countryName.clear();
    countryCode.clear();
    dateOfBirth.clear();
    phoneCountryCode.clear();
    agreeEmails = false;
}

bool UserInfo::isDirty() const {
    // The comparisons with 0 and 2 mirror the values set by clearProfileInfo(), so change both
    // together. Declined terms (0) count as entered too.
    return !email.empty() || !password.empty() || !firstName.empty() || !countryName.empty() ||
           !countryCode.empty() || !phonePrefix.empty() || !phoneNumber.empty() || !dateOfBirth.empty() ||
           !phoneCountryCode.empty() || gender != 0 || legalsAccepted != 2;
}

}  // namespace Medable
