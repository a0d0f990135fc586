/*
 * Checks the phone number functions against numbers that libphonenumber itself supplies, so that
 * no real number is written down here. A typed string goes into phoneNumberValidate, which returns
 * whether it is valid and fills e164Rep with the normal form, or leaves it empty on refusal.
 * Validation works only between phoneNumberInitialise and the matching phoneNumberTerminate; the
 * fixture makes that pair around its tests, while the lifetime test makes the calls itself.
 */
#include "platform/phone/PhoneNumberApi.h"
#include "platform/phone/PhoneNumberBridge.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// A valid mobile number of the region in the given format, from the library's own metadata, so the
// test follows metadata updates.
std::string exampleMobile(const char* region, PhoneNumberUtil::PhoneNumberFormat format) {
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(util->GetExampleNumberForType(region, PhoneNumberUtil::MOBILE, &number)) << region;
    std::string text;
    util->Format(number, format, &text);
    return text;
}

class PhoneNumberApiTest : public ::testing::Test {
protected:
    void SetUp() override { Corvane::phoneNumberInitialise(); }
    void TearDown() override { Corvane::phoneNumberTerminate(); }
};

TEST_F(PhoneNumberApiTest, ValidatesInternationalNumbersAndGivesTheirE164Form) {
    for (const char* region : {"GB", "FR", "DE", "US", "IE"}) {
        const std::string e164 = exampleMobile(region, PhoneNumberUtil::E164);
        const std::string international = exampleMobile(region, PhoneNumberUtil::INTERNATIONAL);
        std::string dashed = international;
        for (char& c : dashed) {
            c = c == ' ' ? '-' : c;
        }
        struct Case {
            std::string typed;
            bool valid;
            const char* why;
        };
        // The cases are all derived from one number: substr(1) drops the plus sign, substr(0, 6)
        // keeps the plus and five digits, and the last adds five digits too many.
        const std::vector<Case> cases = {
            {e164, true, "the E.164 form itself"},
            {international, true, "spaces between the groups"},
            {dashed, true, "dashes between the groups"},
            {e164.substr(1), false, "without \"+\" no region can be told"},
            {e164.substr(0, 6), false, "too short"},
            {e164 + "99999", false, "too long"},
        };
        for (const Case& c : cases) {
            Corvane::PhoneNumberInfo info;
            // The buffer is filled beforehand so that a refusal which left it untouched would be
            // noticed: it must come back empty, not as "stale".
            std::snprintf(info.e164Rep, sizeof info.e164Rep, "stale");
            EXPECT_EQ(Corvane::phoneNumberValidate(c.typed.c_str(), &info), c.valid) << region << ": " << c.why;
            EXPECT_EQ(std::string(info.e164Rep), c.valid ? e164 : "") << region << ": " << c.why;
        }
    }
}

TEST_F(PhoneNumberApiTest, RefusesNonsenseAndNullArguments) {
    Corvane::PhoneNumberInfo info;
    for (const char* typed : {"", "+", "+44", "hello", "+44 abc def"}) {
        EXPECT_FALSE(Corvane::phoneNumberValidate(typed, &info)) << typed;
        EXPECT_STREQ(info.e164Rep, "") << typed;
    }
    EXPECT_FALSE(Corvane::phoneNumberValidate(nullptr, &info));
    const std::string valid = exampleMobile("GB", PhoneNumberUtil::E164);
    // The number is valid here, so the refusal can come only from the missing place for the
    // result.
    EXPECT_FALSE(Corvane::phoneNumberValidate(valid.c_str(), nullptr));
}

TEST(PhoneNumberLifetimeTest, TheCheckerLivesUntilTheLastTermination) {
    const std::string valid = exampleMobile("FR", PhoneNumberUtil::E164);
    Corvane::PhoneNumberInfo info;
    EXPECT_FALSE(Corvane::phoneNumberValidate(valid.c_str(), &info)) << "not initialised";
    // The calls behave as a count: three initialisations less one termination leave two, so
    // validation still works, and two more terminations bring it to zero.
    Corvane::phoneNumberInitialise();  // start-up
    Corvane::phoneNumberInitialise();  // a sign-up screen
    Corvane::phoneNumberInitialise();  // a second one, built before the first is gone
    Corvane::phoneNumberTerminate();   // the first sign-up screen goes
    EXPECT_TRUE(Corvane::phoneNumberValidate(valid.c_str(), &info));
    Corvane::phoneNumberTerminate();
    Corvane::phoneNumberTerminate();
    EXPECT_FALSE(Corvane::phoneNumberValidate(valid.c_str(), &info));
    Corvane::phoneNumberTerminate();  // one too many changes nothing
    // If the surplus termination had taken the count to -1, this one call would bring it only to 0
    // and the next validation would fail.
    Corvane::phoneNumberInitialise();
    EXPECT_TRUE(Corvane::phoneNumberValidate(valid.c_str(), &info));
    Corvane::phoneNumberTerminate();
}

}  // namespace
