/*
 * Shares one phone-number checker among its users by counting initialisations, and copies its
 * answers into the caller's fixed buffer. The count and checker have no lock, so calls must not
 * overlap across threads.
 */
#include "platform/phone/PhoneNumberApi.h"

#include "platform/phone/PhoneNumberBridge.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Corvane {

namespace {

struct Api {
    int users = 0;
    std::unique_ptr<PhoneNumberBridge> checker;
};

Api& api() {
    static Api instance;
    return instance;
}

}  // namespace

void phoneNumberInitialise() {
    Api& a = api();
    if (a.users++ == 0) {
        a.checker = std::make_unique<PhoneNumberBridge>();
    }
}

void phoneNumberTerminate() {
    Api& a = api();
    // Testing the count first makes a surplus terminate harmless: it stays at 0 instead of going
    // negative and upsetting the next initialise.
    if (a.users > 0 && --a.users == 0) {
        a.checker.reset();
    }
}

bool phoneNumberValidate(const char* number, PhoneNumberInfo* info) {
    if (!number || !info) {
        return false;
    }
    info->e164Rep[0] = '\0';
    const PhoneNumberBridge* checker = api().checker.get();
    if (!checker) {
        return false;
    }
    const PhoneNumberBridge::Result result = checker->phoneNumberValidate(number);
    if (!result.valid) {
        return false;
    }
    // Leaves room for the terminating zero: longer text is cut to 127 characters.
    const size_t length = std::min(result.e164Rep.size(), sizeof(info->e164Rep) - 1);
    std::memcpy(info->e164Rep, result.e164Rep.data(), length);
    info->e164Rep[length] = '\0';
    return true;
}

}  // namespace Corvane
