// The program's phone-number bridge: free functions over the one platform checker.
//
//   Corvane::phoneNumberInitialise();
//   Corvane::PhoneNumberInfo info;
//   if (Corvane::phoneNumberValidate("+33612345678", &info)) use(info.e164Rep);
//   Corvane::phoneNumberTerminate();
#pragma once

namespace Corvane {

// The number in E.164 form, at most 127 characters and a terminating zero.
struct PhoneNumberInfo {
    char e164Rep[128] = {};
};

// Initialisations are counted: the checker lives until as many terminations have followed, so
// a screen that goes away cannot take the checker from another still showing.
void phoneNumberInitialise();
void phoneNumberTerminate();
// Empties `info`, then true and the E.164 form in it for a valid number; false for an invalid
// number, a null argument, or without an initialised checker.
bool phoneNumberValidate(const char* number, PhoneNumberInfo* info);

}  // namespace Corvane
