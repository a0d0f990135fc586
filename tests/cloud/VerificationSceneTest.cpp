/*
 * Drives the code screen, the password reset form and the country picker the way a player would:
 * nodes are found by name, typed into or tapped, and the stage is stepped until a scene, a text or
 * a state appears. The code screen tests all begin where their shared set-up ends, after a sign-in
 * that made the cloud mail a code. The reset tests open their form themselves, and the picker test
 * runs without a cloud. What the cloud did is read back through its mailed codes, its mail log and
 * the callbacks counted by the listener.
 */
#include "AccountSceneStage.h"

#include "cloud/ui/CountryPicker.h"

#include <engine/ui/ListView.h>
#include "cloud/ui/ResetPasswordScene.h"
#include "cloud/ui/VerificationScene.h"

using Medable::VerificationScene;

namespace {

constexpr const char* kEmail = "ann@example.org";

// A player signs in on a second device: the cloud mails a code for the new location.
class VerificationSceneTest : public AccountSceneStage {
protected:
    // The order matters: the account has to exist before the sign-in, both stores are switched off
    // before the new program starts, and the listener is added to that program's account before
    // the form is sent, so its counts include this first sign-in. A failed ASSERT here keeps the
    // test body from running, so every test can rely on the code screen being open.
    void SetUp() override {
        AccountSceneStage::SetUp();
        registerAccount(kEmail);
        localAvailable = false;
        sharedAvailable = false;
        program = std::make_unique<ProgramHarness>();
        program->start(&cloud);
        initLanguages();
        account()->AddListener(&listener);
        showSignIn();
        ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
        signInOnForm(kEmail, kPassword);
        ASSERT_TRUE(waitForScene("VerificationScene")) << screen();
        stage->stepFrames(2);
    }
    // Asks the cloud again on each call, so the result changes once another code is mailed. A test
    // that compares an old code with a new one must keep a copy of the first.
    std::string mailed() { return cloud.lastMailedCode(kEmail); }
    // Replaces the text in the box: one backspace for each character already there, then the code.
    // With "12345" in the box, typing "123456" sends five backspaces and six digits. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void typeCode(const std::string& code) {
        auto* box = dynamic_cast<Medable::MedableEditBox*>(named("codeBox"));
        ASSERT_NE(box, nullptr);
        typeInto("codeBox", std::string(box->getText().size(), '\b') + code);
    }
};

TEST_F(VerificationSceneTest, OnlySixDigitsAsTypedAreAccepted) {
    struct Case {
        const char* typed;
        bool valid;
        const char* why;
    };
    const Case cases[] = {
        {"123456", true, "six digits"},     {"12345", false, "five"},
        {"1234567", false, "seven"},        {" 123456", false, "checked as typed, blanks count"},
        {"12a456", false, "not a digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The rule is checked first as a static call, without the screen; the steps after the loop
        // check that the form follows it.
        EXPECT_EQ(VerificationScene::isValidCode(c.typed), c.valid);
    }
    typeCode("12345");
    EXPECT_FALSE(enabled("confirmButton"));
    auto* box = dynamic_cast<Medable::MedableEditBox*>(named("codeBox"));
    EXPECT_TRUE(box->getInvalidMarker()->isVisible());
    // The same box goes from refused to accepted, so this shows that the button and the marker are
    // both updated on a later edit.
    typeCode("123456");
    EXPECT_TRUE(enabled("confirmButton"));
    EXPECT_FALSE(box->getInvalidMarker()->isVisible());
}

TEST_F(VerificationSceneTest, TheMailedCodeSignsIn) {
    const std::string code = mailed();
    ASSERT_EQ(code.size(), 6u);
    typeCode(code);
    ASSERT_TRUE(stage->tap(named("confirmButton")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();
    EXPECT_EQ(setting("medableUsername"), kEmail);
}

TEST_F(VerificationSceneTest, AnExpiredCodeAsksForANewOneAtOnce) {
    // Copied before anything else is mailed, since the comparison further down needs the old code.
    const std::string first = mailed();
    // An empty answer counts as a failed command. The test stops there, because the code would
    // still be valid and the expected message would never come.
    ASSERT_FALSE(cloud.admin("/admin/expire-codes").empty());
    typeCode(first);
    ASSERT_TRUE(stage->tap(named("confirmButton")));
    ASSERT_TRUE(waitForText(text("MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED"))) << screen();
    ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
    // Read before the wait, so that the next callback raises the count above it. The scene's name
    // alone would not do: the screen can be back before the answer that brings the new code.
    const size_t asked = listener.countOf(Medable::IMedableListener::CallbackLocationVerifyRequired);
    ASSERT_TRUE(waitForScene("VerificationScene"));
    // The new code comes with the answer to a sign-in sent without the device's fingerprint.
    ASSERT_TRUE(stepUntil(
        [&] { return listener.countOf(Medable::IMedableListener::CallbackLocationVerifyRequired) > asked; }));
    ASSERT_NE(mailed(), first) << "no new code was mailed";
    typeCode(mailed());
    ASSERT_TRUE(stage->tap(named("confirmButton")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();
}

// A refused code, or a device the service refuses, leads back to the code screen; the mailed
// code then still signs in (the password is kept for it meanwhile).
TEST_F(VerificationSceneTest, ARefusalLeadsBackToTheCodeScreenAndTheMailedCodeStillSignsIn) {
    struct Case {
        const char* why;
        const char* fault;  // for the sign-in with the code; null: a wrong code
        const char* shown;
    };
    const Case cases[] = {
        {"a wrong code", nullptr, "MEDABLE_ERR_INVALID_VERIFY_TOKEN"},
        {"access denied", "/admin/misbehave?mode=accessdenied&count=1&route=POST%20/accounts/login",
         "MEDABLE_ERR_ACCESS_DENIED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string code = mailed();
        if (c.fault) {
            // Set just before the confirming tap. The query names the sign-in route and a count of
            // 1, so the fault is meant for this round's sign-in and not for the one after the
            // loop.
            ASSERT_FALSE(cloud.admin(c.fault).empty());
            typeCode(code);
        } else {
            // The wrong code must still be six digits, or the confirm button would stay disabled,
            // and must differ from the mailed one: if "000000" was mailed, "111111" is typed.
            typeCode(code == "000000" ? "111111" : "000000");
        }
        ASSERT_TRUE(stage->tap(named("confirmButton")));
        ASSERT_TRUE(waitForText(text(c.shown))) << screen();
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        // Each round has to end on the code screen, as the next round, and the final sign-in after
        // the loop, type into its box.
        ASSERT_TRUE(waitForScene("VerificationScene")) << screen();
        stage->stepFrames(2);
    }
    typeCode(mailed());
    ASSERT_TRUE(stage->tap(named("confirmButton")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();
}

// The password typed at the sign-in is kept by the code screen alone, and no other screen shows
// it: neither the sign-up form after Back, nor after a refused sign-in.
TEST_F(VerificationSceneTest, ThePasswordTypedAtTheSignInAppearsOnNoOtherScreen) {
    EXPECT_TRUE(Medable::UserInfo::getInstance()->password.empty()) << "left where every screen can read it";
    ASSERT_TRUE(stage->tap(named("backButton")));
    ASSERT_TRUE(waitForScene("SignInScene"));
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    struct Case {
        const char* why;
        const char* refusedPassword;  // typed and refused first; null: straight to the sign-up
    };
    const Case cases[] = {{"after Back from the code screen", nullptr},
                          {"after a refused sign-in", "wrong-password-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first case uses the sign-in form that Back has just opened. The second starts from
        // the sign-up screen left by the first, so it has to open the sign-in again.
        if (c.refusedPassword) {
            showSignIn();
            ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
            signInOnForm(kEmail, c.refusedPassword);
            ASSERT_TRUE(waitForText(text("MEDABLE_ERR_INVALID_USERNAME_PASSWORD"))) << screen();
            ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        }
        ASSERT_TRUE(stage->tap(named("signUpButton")));
        ASSERT_TRUE(waitForScene("SignUpScene"));
        stage->stepFrames(2);
        for (const char* field : {"passwordBox", "confirmBox"}) {
            auto* box = dynamic_cast<Medable::MedableEditBox*>(named(field));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->getText(), "") << field;
        }
        EXPECT_FALSE(enabled("continueButton"));
    }
}

TEST_F(VerificationSceneTest, ResendMailsANewCodeAndWaitsForTheAnswer) {
    const std::string first = mailed();
    ASSERT_TRUE(stage->tap(named("resendButton")));
    // A single frame, to look at the button while the answer is still awaited.
    stage->stepFrames(1);
    EXPECT_FALSE(enabled("resendButton"));
    EXPECT_NE(stage->findByText(text("MEDABLE_VERIFY_PROMPT_CODE_RESENT")), nullptr);
    ASSERT_TRUE(stepUntil([&] { return enabled("resendButton"); })) << "an account answer re-enables resend";
    // Compared only after the button is enabled again; earlier, the last mailed code could still
    // be the first one.
    EXPECT_NE(mailed(), first);
}

class ResetPasswordSceneTest : public AccountSceneStage {};

TEST_F(ResetPasswordSceneTest, ResetButtonFollowsTheEmail) {
    registerAccount(kEmail);
    struct Case {
        const char* opened;
        bool enabled;
        const char* why;
    };
    // The empty case has to stay last: the steps after the loop type into the form it leaves open.
    const Case cases[] = {
        {"  ann@example.org ", true, "a valid e-mail, trimmed, enables it at once"},
        {"", false, "an empty one does not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stage->run(Medable::ResetPasswordScene::createScene(c.opened));
        stage->stepFrames(2);
        EXPECT_EQ(enabled("resetButton"), c.enabled);
    }
    // A letter and a backspace leave the field empty again, but now edited.
    typeInto("emailBox", "a\b");
    auto* box = dynamic_cast<Medable::MedableEditBox*>(named("emailBox"));
    EXPECT_TRUE(box->getInvalidMarker()->isVisible()) << "a cleared field is marked";
    typeInto("emailBox", kEmail);
    ASSERT_TRUE(enabled("resetButton"));
    ASSERT_TRUE(stage->tap(named("resetButton")));
    // The button is already part of the form while hidden, so the wait is for its visibility and
    // not for its existence.
    ASSERT_TRUE(stepUntil([&] { return named("okButton")->isVisible(); })) << screen();
    EXPECT_TRUE(named("emailSent")->isVisible());
    EXPECT_FALSE(named("emailBox")->isVisible());
    EXPECT_NE(stage->findByText(kEmail), nullptr);
    EXPECT_NE(stage->findByText(text("MEDABLE_RESETPASS_INSTRUCTIONS_POST")), nullptr);
    EXPECT_NE(readWholeFile(cloud.mailLog()).find(kEmail), std::string::npos);
    ASSERT_TRUE(stage->tap(named("okButton")));
    ASSERT_TRUE(waitForScene("SignInScene"));
}

}  // namespace

namespace {

// The code screen's sign-in is the only one: a store holding another account must not start a
// second, plain sign-in beside it.
TEST_F(VerificationSceneTest, TheSignInAfterTheCodeIgnoresTheStores) {
    // The client made while the store was off is dropped first, so that the next one is obtained
    // with the store available.
    Corvane::LocalCredentialsClient::releaseInstance();
    localAvailable = true;
    local->setStored(Corvane::Credentials{"old.account@example.org", "old-password", ""});
    account()->updateLocalSetting("HasPrevLoggedIn", "true");
    typeCode(mailed());
    const size_t logins = listener.countOf(Medable::IMedableListener::CallbackLogin);
    ASSERT_TRUE(stage->tap(named("confirmButton")));
    ASSERT_TRUE(waitForScene("Destination")) << screen();
    // Half a second more after the scene has changed gives a second sign-in time to report. The
    // exact count then fails on two callbacks as well as on none.
    stage->step(0.5f);
    EXPECT_EQ(listener.countOf(Medable::IMedableListener::CallbackLogin), logins + 1) << "two sign-ins were sent";
    EXPECT_EQ(setting("medableUsername"), kEmail);
}

class CountryPickerTest : public AccountSceneStage {
protected:
    // The picker is created and queried directly, with no account or request involved.
    bool startCloud() const override { return false; }
};

TEST_F(CountryPickerTest, EntriesSeparatorsAndPreselection) {
    auto* picker = Medable::CountryPicker::create(Medable::CountryPicker::PickerPhonePrefix);
    ASSERT_NE(picker, nullptr);
    engine::Director::getInstance()->getRunningScene()->addChild(picker);
    ASSERT_GT(picker->getEntries().size(), 10u);
    EXPECT_EQ(picker->getSelectedCountryCode(), "GB") << "the first country is centred at first";
    struct Case {
        const char* code;
        const char* prefix;
        const char* why;
    };
    for (const Case& c : {Case{"DZ", "+213", "the first country after the separator"},
                          Case{"FR", "+33", "one before it"}, Case{"CA", "+1", "further down"}}) {
        SCOPED_TRACE(c.why);
        picker->setSelectedCountryByCode(c.code);
        EXPECT_EQ(picker->getSelectedCountryCode(), c.code);
        EXPECT_EQ(picker->getSelectedCountryPhonePrefix(), c.prefix);
        EXPECT_TRUE(picker->validateSelection());
    }
    // The return value is the name of the country found, and an empty string when no entry has the
    // prefix, as with "+999".
    EXPECT_EQ(picker->setSelectedByPhonePrefix("+49"), "Germany");
    EXPECT_EQ(picker->setSelectedByPhonePrefix("+999"), "");
    // The separator centred: Done does nothing while a callback waits for a country.
    int done = 0;
    picker->setDoneCallback([&] { ++done; });
    picker->setVisible(true);
    // Items count from 0, so index 3 is the fourth row, where the separator stands. A country
    // added or removed above it moves the separator, and this number must move too. The two
    // midpoints put the middle of the row at the middle of the list.
    picker->getListView()->jumpToItem(3, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_FALSE(picker->validateSelection());
    picker->onDone();
    stage->stepFrames(2);
    // Done is called directly, so both results are its own: the callback was not run and the
    // picker did not close.
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(picker->isVisible());
}

}  // namespace

namespace {

// Enter in the one field of these forms presses their button, and only once it can be pressed.
TEST_F(VerificationSceneTest, EnterInTheCodeConfirmsOnceItIsWhole) {
    typeCode("12345");
    stage->pressKey(engine::KeyCode::Enter);
    // There is no event to wait for when nothing should happen, so a fixed half second is given
    // for a wrong scene change to show.
    stage->step(0.5f);
    EXPECT_EQ(engine::Director::getInstance()->getRunningSceneName(), "VerificationScene") << "five digits are no code";
    typeCode(mailed());
    stage->pressKey(engine::KeyCode::Enter);
    ASSERT_TRUE(waitForScene("Destination")) << screen();
}

TEST_F(ResetPasswordSceneTest, EnterInTheAddressAsksForTheResetOnceItIsAnAddress) {
    registerAccount(kEmail);
    stage->run(Medable::ResetPasswordScene::createScene(""));
    stage->stepFrames(2);
    typeInto("emailBox", "ann@");
    stage->pressKey(engine::KeyCode::Enter);
    stage->step(0.5f);
    EXPECT_FALSE(named("okButton")->isVisible()) << "no address: nothing is asked";
    // Four backspaces remove exactly the "ann@" typed above; a change to that text needs the same
    // change here.
    typeInto("emailBox", std::string(4, '\b') + kEmail);
    stage->pressKey(engine::KeyCode::Enter);
    ASSERT_TRUE(stepUntil([&] { return named("okButton")->isVisible(); })) << screen();
    EXPECT_NE(readWholeFile(cloud.mailLog()).find(kEmail), std::string::npos);
}

}  // namespace
