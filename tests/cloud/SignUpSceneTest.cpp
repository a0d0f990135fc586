/*
 * Fills in the sign-up form and the profile screen as a player would, then checks the markers, the
 * buttons, the listener's callbacks and the account document the cloud ends up with. Data goes
 * from the form to the profile, whose submit or skip button sends the registration; the first
 * fixture's helpers type the fields and read the result back from the cloud. Typing adds to a
 * field's content, so tests that change a value send backspaces first. A second fixture runs
 * without a cloud and checks the date picker's year range and month lengths.
 */
#include "AccountSceneStage.h"
#include "support/TempDir.h"

#include "cloud/ui/CountryPicker.h"
#include "cloud/ui/DatePicker.h"
#include "cloud/ui/ProfileScene.h"
#include "cloud/ui/SignUpScene.h"

#include <engine/ui/CheckBox.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/ListView.h>

#include <phonenumbers/phonenumberutil.h>

#include <rapidjson/document.h>

#include <ctime>
#include <filesystem>
#include <fstream>

using Medable::SignUpScene;

namespace {

constexpr const char* kStrong = "Violet-harbour-91-quietly";

// A valid mobile number of the United Kingdom, as the checker's own metadata has it today.
std::string exampleMobile() {
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    // The result has no country code and no leading plus. Callers add "+44" themselves or choose
    // that prefix in the picker.
    PhoneNumber number;
    PhoneNumberUtil::GetInstance()->GetExampleNumberForType("GB", PhoneNumberUtil::MOBILE, &number);
    std::string national;
    PhoneNumberUtil::GetInstance()->GetNationalSignificantNumber(number, &national);
    return national;
}

class SignUpSceneTest : public AccountSceneStage {
protected:
    void SetUp() override {
        AccountSceneStage::SetUp();
        // With both stores unavailable, no offer to save credentials gets between a finished
        // registration and the destination.
        localAvailable = false;
        sharedAvailable = false;
        showSignUp();
    }
    void showSignUp() {
        stage->run(SignUpScene::createScene());
        stage->stepFrames(2);
    }
    // Looked up anew at each call, because showSignUp() and a return from the profile can change
    // which scene is running. The result is null while another scene is shown.
    SignUpScene* scene() const { return dynamic_cast<SignUpScene*>(named("SignUpSceneImpl")); }
    Medable::MedableEditBox* box(const char* name) const {
        return dynamic_cast<Medable::MedableEditBox*>(named(name));
    }
    // Reads through box() without a null check, so the named field must be in the running scene.
    bool marked(const char* name) const { return box(name)->getInvalidMarker()->isVisible(); }
    void pickPrefix(const std::string& prefix) {
        ASSERT_TRUE(stage->tap(named("prefixButton")));
        auto* picker = scene()->getPrefixPicker();
        ASSERT_TRUE(picker->isVisible());
        // The entry is chosen by a call on the picker, not by scrolling its list. An empty result
        // stops the helper before Done is pressed.
        ASSERT_FALSE(picker->setSelectedByPhonePrefix(prefix).empty());
        ASSERT_TRUE(stage->tap(named("pickerDone")));
        stage->stepFrames(2);
        EXPECT_FALSE(picker->isVisible());
    }
    // Presses the box, so a second call takes the tick away again.
    void tick() {
        ASSERT_TRUE(stage->tap(named("legalsCheckBox")));
        stage->stepFrames(1);
    }
    // Expects empty fields, since typing adds to what is there. The legal terms are not ticked,
    // which leaves that last condition for continuing to the caller.
    void fillForm(const std::string& email, const std::string& password, const std::string& phone) {
        typeInto("emailBox", email);
        typeInto("firstNameBox", "Ann");
        typeInto("passwordBox", password);
        typeInto("confirmBox", password);
        pickPrefix("+44");
        typeInto("phoneBox", phone);
    }
    // The account document the cloud keeps, read with this device's fingerprint.
    rapidjson::Document cloudAccount(const std::string& email, const std::string& password) {
        // Asks the cloud directly, past the app, so the document shows what was stored and not
        // what the app believes it sent.
        auto client = cloud.client();
        httplib::Headers headers{{"Medable-Client-Key", CloudTestServer::kClientKey},
                                 {"cookie", account()->getFingerprint()}};
        // The values go into the JSON text unescaped, so an address or password with a quote or a
        // backslash would break the request.
        const std::string body = "{\"email\":\"" + email + "\",\"password\":\"" + password + "\"}";
        auto res = client->Post("/kivcloud/v2/accounts/login", headers, body, "application/json");
        rapidjson::Document doc;
        // Without an answer the document is an empty object. Callers therefore check for a member
        // before reading it, since rapidjson asserts when a missing member is accessed.
        doc.Parse(res ? res->body.c_str() : "{}");
        return doc;
    }
};

TEST_F(SignUpSceneTest, StrengthComesFromTheEstimatorsCrackTime) {
    struct Case {
        std::string password;
        SignUpScene::PasswordStrength strength;
        const char* why;
    };
    // The last password is 100 times the same letter and then 12 mixed characters, 112 in all. The
    // mixed part lies wholly past the limit, so what is rated is the plain repetition.
    const Case cases[] = {
        {"", SignUpScene::StrengthWeak, "nothing typed is weak"},
        {"password", SignUpScene::StrengthWeak, "a dictionary word"},
        {"Calm2024river", SignUpScene::StrengthMedium, "hours, not years, to crack"},
        {kStrong, SignUpScene::StrengthStrong, "years to crack"},
        {std::string(100, 'a') + "Xq7#pLm2$vB9", SignUpScene::StrengthWeak,
         "only the first 100 characters are rated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SignUpScene::checkPasswordStrength(c.password), c.strength);
    }
}

TEST_F(SignUpSceneTest, TheMeterTakesTheStrengthsWidthAndTint) {
    struct Case {
        const char* password;
        float fraction;
        engine::Color3B colour;
        bool marker;
    };
    const Case cases[] = {
        {"abc", 1.0f / 3, Medable::UIConfig::ColorCandy, true},
        {"Calm2024river", 2.0f / 3, Medable::UIConfig::ColorAmber, false},
        {kStrong, 1.0f, Medable::UIConfig::ColorGreen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        auto* field = box("passwordBox");
        // One backspace for each character already there, then the new password. Size counts
        // bytes, which equals the number of characters because these passwords are plain ASCII.
        typeInto("passwordBox", std::string(field->getText().size(), '\b') + c.password);
        // The meter moves to its new width over METER_SECONDS. Measured sooner it would be
        // somewhere between the two widths, so the step runs slightly past the end.
        stage->step(SignUpScene::METER_SECONDS + 0.05f);
        auto* meter = scene()->getStrengthMeter();
        // Weak, medium and strong fill one, two and three thirds of the full width. Half a unit of
        // tolerance absorbs the rounding of the thirds.
        EXPECT_NEAR(meter->getContentSize().width, scene()->getMeterSize().width * c.fraction, 0.5f);
        EXPECT_EQ(meter->getColor(), c.colour);
        EXPECT_EQ(marked("passwordBox"), c.marker);
    }
}

TEST_F(SignUpSceneTest, ContinueNeedsEveryFieldAStrongEnoughPasswordAndTheTick) {
    const std::string phone = exampleMobile();
    fillForm("ann@example.org", "password", phone);
    tick();
    EXPECT_FALSE(enabled("continueButton")) << "a weak password matching its confirmation was accepted";
    // Eight backspaces remove "password". The confirmation still holds the old word, so its marker
    // has to appear although that field was not touched.
    typeInto("passwordBox", std::string(8, '\b') + kStrong);
    EXPECT_TRUE(marked("confirmBox"));
    typeInto("confirmBox", std::string(8, '\b') + kStrong);
    EXPECT_FALSE(marked("confirmBox"));
    EXPECT_TRUE(enabled("continueButton"));
    tick();
    EXPECT_FALSE(enabled("continueButton")) << "unticking disables continue at once";
    tick();
    // Four digits are removed while everything else stays valid, so the number alone disables the
    // button.
    typeInto("phoneBox", "\b\b\b\b");
    EXPECT_TRUE(marked("phoneBox"));
    EXPECT_FALSE(enabled("continueButton")) << "a too short number";
}

TEST_F(SignUpSceneTest, ANumberTypedBeforeThePrefixIsCheckedWhenThePrefixIsChosen) {
    typeInto("phoneBox", exampleMobile());
    EXPECT_FALSE(marked("phoneBox")) << "no prefix yet, nothing to check";
    // The number was typed first, so the change of prefix itself has to start the check; nothing
    // is typed in the phone field after this.
    pickPrefix("+33");
    EXPECT_TRUE(marked("phoneBox")) << "a British number with the French prefix";
    pickPrefix("+44");
    EXPECT_FALSE(marked("phoneBox"));
}

TEST_F(SignUpSceneTest, PhoneNumbersAreCheckedInTheirInternationalForm) {
    const std::string national = exampleMobile();
    struct Case {
        std::string number;
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        {"+44" + national, true, "with its plus"},
        {"44" + national, true, "the plus is put in front"},
        {"+44 " + national.substr(0, 4) + " " + national.substr(4), true, "spaces are allowed"},
        {"+44-" + national.substr(0, 4) + "-" + national.substr(4), true, "and dashes"},
        {"+44" + national.substr(0, 5), false, "too short"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SignUpScene::validatePhoneNumber(c.number), c.valid);
    }
}

TEST_F(SignUpSceneTest, ANewPlayerSignsUpWithAProfileAndIsSignedIn) {
    const std::string phone = exampleMobile();
    fillForm("new.player@example.org", kStrong, phone);
    tick();
    ASSERT_TRUE(enabled("continueButton"));
    ASSERT_TRUE(stage->tap(named("continueButton")));
    ASSERT_TRUE(waitForScene("ProfileScene"));
    stage->stepFrames(2);

    // Going back keeps everything typed, and the checks run again.
    ASSERT_TRUE(stage->tap(named("backButton")));
    ASSERT_TRUE(waitForScene("SignUpScene"));
    stage->stepFrames(2);
    EXPECT_EQ(box("emailBox")->getText(), "new.player@example.org");
    EXPECT_EQ(box("phoneBox")->getText(), phone);
    EXPECT_TRUE(enabled("continueButton"));
    ASSERT_TRUE(stage->tap(named("continueButton")));
    ASSERT_TRUE(waitForScene("ProfileScene"));
    stage->stepFrames(2);

    auto* profile = dynamic_cast<Medable::ProfileScene*>(named("ProfileSceneImpl"));
    ASSERT_NE(profile, nullptr);
    EXPECT_NE(stage->findByText("United Kingdom"), nullptr) << "the phone's country is suggested";
    ASSERT_TRUE(stage->tap(named("dobButton")));
    // The date is set on the picker directly and taken over by onDone(). Day, month and year are
    // 3, 3, 1990, which the cloud must hold as 1990-03-03.
    profile->getDatePicker()->setSelectedDate(3, 3, 1990);
    profile->getDatePicker()->onDone();
    stage->stepFrames(2);
    ASSERT_TRUE(stage->tap(named("genderFemale")));
    stage->stepFrames(1);
    ASSERT_TRUE(stage->tap(named("submitButton")));
    ASSERT_TRUE(waitForText(text("MEDABLE_RESP_ACCOUNT_CREATE_SUCCESS"))) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();

    rapidjson::Document doc = cloudAccount("new.player@example.org", kStrong);
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("email")) << readWholeFile(cloud.serverLog());
    EXPECT_STREQ(doc["gender"].GetString(), "f");
    EXPECT_STREQ(doc["dob"].GetString(), "1990-03-03");
    // The form held the prefix and the national number apart; the cloud must get them joined, with
    // no blank between them.
    EXPECT_EQ(std::string(doc["mobile"].GetString()), "+44" + phone);
    EXPECT_EQ(everythingWritten().find(kStrong), std::string::npos) << "the password was written in the clear";
}

TEST_F(SignUpSceneTest, ATakenEmailIsRefusedAndTheProfileStays) {
    registerAccount("ann@example.org");
    const std::string phone = exampleMobile();
    fillForm("ann@example.org", kStrong, phone);
    tick();
    ASSERT_TRUE(stage->tap(named("continueButton")));
    ASSERT_TRUE(waitForScene("ProfileScene"));
    stage->stepFrames(2);
    ASSERT_TRUE(stage->tap(named("skipButton")));
    // The first register callback came from registerAccount() at the top of the test, so the
    // refusal is the second one.
    ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackRegister) >= 2; }));
    const std::string refused = listener.last().message;
    ASSERT_FALSE(listener.last().success);
    ASSERT_TRUE(waitForText(refused)) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    EXPECT_EQ(runningName(), "ProfileScene");
}

// A retry's "already exists" after an attempt that got no clear answer may be for the details just
// sent: the player is signed in with them, and lands on the sign-in form when they were not theirs,
// instead of being left on the profile screen to start again.
TEST_F(SignUpSceneTest, ARetryFindingTheAccountTakenSignsInWithTheDetailsSent) {
    struct Case {
        const char* why;
        const char* email;
        const char* firstFault;
        bool signsIn;
    };
    const Case cases[] = {
        {"the first answer was lost after the account was stored", "new.player@example.org",
         "/admin/misbehave?mode=cutjson&phase=after&count=1&route=POST%20/accounts/register", true},
        {"another's account: its password refuses, the form follows", "ann@example.org",
         "/admin/misbehave?mode=500&count=1&route=POST%20/accounts/register", false},
    };
    registerAccount("ann@example.org");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new form for each case, since fillForm() needs empty fields and the previous case
        // ended on another scene.
        showSignUp();
        fillForm(c.email, kStrong, exampleMobile());
        tick();
        ASSERT_TRUE(stage->tap(named("continueButton")));
        ASSERT_TRUE(waitForScene("ProfileScene"));
        stage->stepFrames(2);
        // The fault is armed just before the button is pressed and holds for one registration
        // request. In the first case it strikes after the account was stored, in the second the
        // request fails with a 500; the retry then meets a cloud that answers normally.
        ASSERT_FALSE(cloud.admin(c.firstFault).empty());
        const size_t before = listener.countOf(Medable::IMedableListener::CallbackRegister);
        ASSERT_TRUE(stage->tap(named("skipButton")));
        ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackRegister) > before; }));
        ASSERT_FALSE(listener.last().success);
        // The text of the first failure differs between the two faults, so the wait is for the
        // dialog's button.
        ASSERT_TRUE(waitForText(text("MEDABLE_BUTTON_OK"))) << screen();
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        stage->step(0.5f);
        ASSERT_TRUE(stage->tap(named("skipButton")));
        ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackRegister) > before + 1; }));
        // Both cases get the same answer to the retry. What separates them is the sign-in that
        // follows with the details just sent, which works only if the taken account has that
        // password.
        EXPECT_EQ(listener.last().message, text("MEDABLE_ERR_EMAIL_TAKEN"));
        if (c.signsIn) {
            // The lost answer carried this device's cookie: the location is confirmed by the code.
            ASSERT_TRUE(waitForScene("VerificationScene")) << screen();
            stage->stepFrames(2);
            typeInto("codeBox", cloud.lastMailedCode(c.email));
            ASSERT_TRUE(stage->tap(named("confirmButton")));
            ASSERT_TRUE(waitForScene("Destination")) << screen();
            EXPECT_EQ(setting("medableUsername"), c.email);
        } else {
            ASSERT_TRUE(waitForText(text("MEDABLE_ERR_INVALID_USERNAME_PASSWORD"))) << screen();
            ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
            ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; })) << "stranded: " << screen();
            // The address is carried over to the sign-in form, so the player has just the password
            // to type.
            EXPECT_EQ(box("emailBox")->getText(), c.email);
            EXPECT_EQ(box("passwordBox")->getText(), "") << "a password typed on one screen shows on another";
        }
    }
}

// With the country list unreadable the picker says so and lets the player out, and a number in
// full international form is checked, and sent, without a prefix from the list.
TEST_F(SignUpSceneTest, WithoutTheCountryListANumberWithItsPlusStillSignsUp) {
    TempDir broken("countries");
    std::filesystem::create_directories(broken.path() + "/medable/res");
    // Has to be read before the broken folder joins the search path, because from then on the same
    // name leads to the damaged copy.
    const std::string whole = readWholeFile(engine::FileUtils::getInstance().fullPathForFilename(
        Medable::CountryPicker::COUNTRIES_FILE));
    // Makes sure that a real list was found. An empty text cut in half would still be empty, and
    // the test would no longer be about a damaged file.
    ASSERT_GT(whole.size(), 100u);
    // Half of the list is not valid JSON. The unnamed stream closes at the end of the statement,
    // so the file is complete on disk before the scene reads it.
    std::ofstream(broken.path() + "/medable/res/countries.json") << whole.substr(0, whole.size() / 2);
    // The second argument puts the folder in front of the others, so its copy is found before the
    // good one. The form is then shown again because the scene from SetUp was created while the
    // good list was still in reach.
    engine::FileUtils::getInstance().addSearchPath(broken.path(), true);
    showSignUp();
    auto* picker = scene()->getPrefixPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->getEntries().empty());
    ASSERT_TRUE(stage->tap(named("prefixButton")));
    ASSERT_TRUE(picker->isVisible());
    EXPECT_NE(stage->findByText(text("MEDABLE_ERR_COUNTRIES_UNREADABLE")), nullptr) << screen();
    ASSERT_TRUE(stage->tap(named("pickerDone")));
    stage->stepFrames(2);
    EXPECT_FALSE(picker->isVisible()) << "Done keeps the player in an empty list";

    const std::string national = exampleMobile();
    struct Case {
        std::string number;
        bool accepted;
        bool marked;
        const char* why;
    };
    // The valid number comes last so that the form is ready to be sent after the loop. The first
    // case is the special one: the button stays disabled but there is no marker, as the number
    // cannot be called wrong without a country.
    const Case cases[] = {
        {national, false, false, "without a prefix nothing says which country"},
        {"+44" + national.substr(0, 5), false, true, "with its plus, checked: too short"},
        {"+44" + national, true, false, "in full international form"},
    };
    typeInto("emailBox", "new.player@example.org");
    typeInto("firstNameBox", "Ann");
    typeInto("passwordBox", kStrong);
    typeInto("confirmBox", kStrong);
    tick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        typeInto("phoneBox", std::string(box("phoneBox")->getText().size(), '\b') + c.number);
        EXPECT_EQ(enabled("continueButton"), c.accepted);
        EXPECT_EQ(marked("phoneBox"), c.marked);
    }
    ASSERT_TRUE(stage->tap(named("continueButton")));
    ASSERT_TRUE(waitForScene("ProfileScene"));
    stage->stepFrames(2);
    ASSERT_TRUE(stage->tap(named("skipButton")));
    ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackRegister) >= 1; }));
    ASSERT_TRUE(listener.last().success) << listener.last().message;
    rapidjson::Document doc = cloudAccount("new.player@example.org", kStrong);
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("mobile"));
    EXPECT_EQ(std::string(doc["mobile"].GetString()), "+44" + national);
    // The search paths belong to the shared FileUtils and outlive the test, while the temporary
    // folder does not, so the application's own paths are put back.
    engine::FileUtils::getInstance().setSearchPaths(ZindleApplication::searchPaths());
}

class DatePickerTest : public AccountSceneStage {
protected:
    bool startCloud() const override { return false; }
    Medable::DatePicker* picker() {
        // Created at the first call and added to the running scene, then handed out again, so all
        // checks of a test work on the same picker and see its last selection.
        if (!m_picker) {
            m_picker = Medable::DatePicker::create();
            engine::Director::getInstance()->getRunningScene()->addChild(m_picker);
        }
        return m_picker;
    }
    Medable::DatePicker* m_picker = nullptr;
};

TEST_F(DatePickerTest, YearsDaysAndMonthLengths) {
    // Uses the stage's clock, in milliseconds, and turns it into seconds. The year expected below
    // then comes from the time the stage reports.
    std::time_t now = static_cast<std::time_t>(stage->nowMs() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    EXPECT_EQ(picker()->getFirstYear(), year - 13);
    EXPECT_EQ(picker()->getLastYear(), year - 100);
    // Both ends count: ages 13 to 100 make 100 - 13 + 1 = 88 years. In 2024, for example, the list
    // would run from 2011 back to 1924.
    EXPECT_EQ(picker()->getYearList()->getItems().size(), 88u);

    struct Case {
        int month, year, last;
    };
    // The February years cover the leap rule: 2000 is divisible by 400 and has 29 days, 1900 is
    // divisible by 100 but not by 400 and has 28, 1996 is divisible by 4, and 1999 is not.
    for (const Case& c : {Case{2, 2000, 29}, Case{2, 1900, 28}, Case{2, 1996, 29}, Case{2, 1999, 28},
                          Case{4, 1990, 30}, Case{12, 1990, 31}}) {
        EXPECT_EQ(Medable::DatePicker::getLastDayOfMonth(c.month, c.year), c.last) << c.month << "/" << c.year;
    }
    picker()->setSelectedDate(29, 2, 1999);
    picker()->setSelectedDate(31, 1, 1990);
    EXPECT_EQ(picker()->getSelectedDate(), std::make_tuple(31, 1, 1990)) << "29 February 1999 was taken";
    // Day 31, then a month of 30 days: the day follows.
    picker()->getMonthList()->jumpToItem(3, {0.5f, 0.5f}, {0.5f, 0.5f});
    // Item 3 is April, as the list counts from zero. The step lets the jump settle, so that the
    // picker has taken the new month and moved the day from 31 to 30.
    stage->step(1.0f);
    EXPECT_EQ(picker()->getSelectedDate(), std::make_tuple(30, 4, 1990));
    // The day list counts from zero as well, so item 30 is day 31. It stays in the list but is
    // disabled while a shorter month is chosen.
    EXPECT_FALSE(picker()->getDayList()->getItem(30)->isEnabled()) << "31 April can be chosen";
}

}  // namespace
