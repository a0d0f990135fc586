// The platform's phone-number checker: is an international number valid, and its E.164 form.
//
//   Corvane::PhoneNumberBridge checker;
//   Corvane::PhoneNumberBridge::Result r = checker.phoneNumberValidate("+44 7400 123456");
//   if (r.valid) use(r.e164Rep);   // "+447400123456"
#pragma once

#include <string>

namespace Corvane {

// Over libphonenumber; numbers are read without a default region, so they must carry "+".
class PhoneNumberBridge {
public:
    struct Result {
        bool valid = false;
        std::string e164Rep;
    };

    Result phoneNumberValidate(const std::string& number) const;
};

}  // namespace Corvane
