/*
 * Parses a number with libphonenumber, checks it against the numbering rules and formats it as
 * E.164 only when it passes, so an invalid result carries empty text.
 */
#include "platform/phone/PhoneNumberBridge.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

namespace Corvane {

PhoneNumberBridge::Result PhoneNumberBridge::phoneNumberValidate(const std::string& number) const {
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    Result result;
    // "ZZ" is the unknown region: only numbers written in international form parse.
    if (util->Parse(number, "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return result;
    }
    // Parsing only shows that the text reads as a number; one that parses can still be invalid for
    // its country.
    result.valid = util->IsValidNumber(parsed);
    if (result.valid) {
        util->Format(parsed, PhoneNumberUtil::E164, &result.e164Rep);
    }
    return result;
}

}  // namespace Corvane
