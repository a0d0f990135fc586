/*
 * Drives the options scene on a test stage through taps, key presses and direct calls, and checks
 * what it draws, what it stores and which scene follows. A test first sets the local settings, the
 * language or the account's state, then shows the scene, then acts and steps frames so that
 * popups, boxes and scene changes can come about. The fixture's helpers search the running scene
 * anew on every call, so they also follow a scene that has been shown again. Two tests start the
 * stage with an off-screen SDL view, because they judge the pixels that were really drawn, and
 * they are skipped without one.
 */
#include "RecordingAudioPlayer.h"
#include "ShellSceneStage.h"

#include "cloud/ui/BusyBox.h"
#include "core/KivDataManager.h"
#include "localisation/ui/LanguagePicker.h"
#include "shell/ui/OptionsScene.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"
#include "support/Contrast.h"

#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>
#include <engine/ui/Button.h>
#include <engine/ui/MenuItemSprite.h>
#include <engine/ui/Text.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using ::testing::ElementsAre;

class OptionsSceneTest : public ShellSceneStage {
protected:
    // Relies on the options layer being the first child of the running scene. With no scene, no
    // children or another kind of first child it gives null, and the tests dereference it
    // unchecked, so call it only while the options scene runs.
    OptionsScene* optionsLayer() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<OptionsScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // One opacity for each of the three length buttons, in index order: 255 marks the chosen one
    // and 100 the others.
    std::vector<int> lengthOpacities() const {
        std::vector<int> out;
        for (int i = 0; i < 3; ++i) out.push_back(optionsLayer()->getLengthButton(i)->getOpacity());
        return out;
    }
    // Hidden popups are passed over, and only labels that are direct children of a popup count.
    // The empty result doubles as the sign that no popup shows, which the Escape test relies on.
    std::string popupText() const {
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return dynamic_cast<const ZindlePopup*>(n); })) {
            if (!node->isVisible()) continue;
            for (engine::Node* child : node->getChildren()) {
                if (auto* label = dynamic_cast<engine::Label*>(child)) return label->getString();
            }
        }
        return "";
    }
    // The caption is compared in the current language, and the button must be shown and sit
    // directly in a popup, so a button with the same caption elsewhere in the scene does not
    // match. Null means that there is none, which is how a missing Cancel is checked.
    engine::Node* popupButton(const char* key) const {
        for (engine::Node* node : stage->findAll([&](const engine::Node* n) {
                 return dynamic_cast<const engine::ui::Button*>(n) && n->getShownText() == text(key) &&
                        layout_check::isShown(n) && dynamic_cast<const ZindlePopup*>(n->getParent());
             })) {
            return node;
        }
        return nullptr;
    }
    // A missing box or label gives an empty text, so a comparison with the expected message fails
    // normally instead of dereferencing null.
    std::string boxText() const {
        Medable::MessageBox* box = messageBox();
        return box && box->getMessageLabel() ? box->getMessageLabel()->getShownText() : "";
    }
    // Builds the answer a logout would bring, to be handed straight to onLogoutComplete. That lets
    // a test choose success, failure and message without any request being made.
    Medable::IMedableListener::MedableResponseObject logoutAnswer(bool success, const std::string& message = "") {
        Medable::IMedableListener::MedableResponseObject answer;
        answer.type = Medable::IMedableListener::CallbackLogout;
        answer.success = success;
        answer.message = message;
        return answer;
    }
};

TEST_F(OptionsSceneTest, TheSessionLengthShowsTheStoredLevelAndATapStoresTheNewOne) {
    struct Case {
        const char* stored;
        std::vector<int> opacities;
    };
    // The stored levels 0 to 2 each light their own button. A level outside that range, here 7,
    // lights none, so all three stay at 100.
    const std::vector<Case> cases = {
        {"0", {255, 100, 100}}, {"1", {100, 255, 100}}, {"2", {100, 100, 255}}, {"7", {100, 100, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before the scene is shown, because the buttons are expected to reflect the
        // setting from the start, without a tap.
        AppUtils::setLocalSetting("DifficultyLevel", c.stored);
        show(Scenes::options());
        EXPECT_EQ(lengthOpacities(), c.opacities);
    }
    // The last case left the level at 7, so this tap starts with no button lit. The next one moves
    // the choice from button 2 to button 1, which also shows that the old button is dimmed again.
    ASSERT_TRUE(stage->tap(optionsLayer()->getLengthButton(2)));
    EXPECT_EQ(lengthOpacities(), (std::vector<int>{100, 100, 255}));
    EXPECT_EQ(AppUtils::getLocalSetting("DifficultyLevel"), "2");
    // The level lives in two places, as text in the local settings and as a number in the data
    // manager. A tap has to change both.
    EXPECT_EQ(KivDataManager::GetInstance()->GetDifficultyLevel(), 2);
    ASSERT_TRUE(stage->tap(optionsLayer()->getLengthButton(1)));
    EXPECT_EQ(lengthOpacities(), (std::vector<int>{100, 255, 100}));
    EXPECT_EQ(AppUtils::getLocalSetting("DifficultyLevel"), "1");
    EXPECT_EQ(KivDataManager::GetInstance()->GetDifficultyLevel(), 1);
    // No event under another name may have been recorded. The matcher also holds for an empty
    // list, so it does not require that an event was sent.
    EXPECT_THAT(analyticsEvents(), ::testing::Each("Options Scene"));
}

TEST_F(OptionsSceneTest, TheMusicToggleAndBothLabelsSwitchTheMusic) {
    // Must exist before the first tap so that the volume calls reach it. It empties its list after
    // starting the bridge, so the start-up calls are not part of the sequence compared below.
    RecordedAudio audio;
    AppUtils::setLocalSetting("AudioEnabled", "1");
    show(Scenes::options());
    EXPECT_EQ(optionsLayer()->getToggleFrameName(), OptionsScene::TOGGLE_ON_FRAME);
    ASSERT_TRUE(stage->tap(optionsLayer()->getAudioToggle()));
    EXPECT_EQ(optionsLayer()->getToggleFrameName(), OptionsScene::TOGGLE_OFF_FRAME);
    EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), "0");
    // A tap on a label toggles, whichever label it is.
    ASSERT_TRUE(stage->tap(stage->findByName("audioOff")));
    EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), "1");
    // The music is on again at this point, and tapping the label for "on" switches it off: the
    // labels do not set the state they name.
    ASSERT_TRUE(stage->tap(stage->findByName("audioOn")));
    EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), "0");
    // The list is exact: three taps give three volume calls, and showing the scene adds none. The
    // music is silenced through its volume, not by a pause or a stop.
    EXPECT_THAT(audio.names(), ElementsAre("volume 0", "volume 1", "volume 0"));

    // Empty plays music elsewhere, but the toggle shows off until the player turns it on.
    AppUtils::setLocalSetting("AudioEnabled", "");
    show(Scenes::options());
    EXPECT_EQ(optionsLayer()->getToggleFrameName(), OptionsScene::TOGGLE_OFF_FRAME);
    // The empty setting counts as off for the toggle, so the first tap stores "1". Treating it as
    // on would store "0" here.
    ASSERT_TRUE(stage->tap(optionsLayer()->getAudioToggle()));
    EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), "1");
}

// The switch is drawn with its knob on the side of its state: the left ("on") with the music on,
// the right ("off") without, and it moves when tapped.
TEST_F(OptionsSceneTest, TheMusicSwitchShowsItsKnobOnTheSideOfItsState) {
    engine::testing::StageOptions drawn;
    drawn.viewFactory = [] {
        return std::unique_ptr<engine::View>(engine::SdlView::create("options", 1024, 768, engine::SdlView::Mode::Offscreen));
    };
    // Replaces the fixture's stage with one that draws, since the pixel counts need a rendered
    // frame.
    startStage(drawn);
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    // The near-white pixels of the left and of the right third of the switch, as drawn now.
    const auto whiteThirds = [this]() -> std::pair<int, int> {
        // Draws one more frame, so the pixels show the state after the latest tap and not the one
        // before it.
        stage->stepFrames(1);
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        // A failed read gives -1 on both sides, which fails either comparison below: -1 is not
        // greater than 2 * -1 + 50 = 48.
        if (!engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height)) return {-1, -1};
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const engine::Rect box = layout_check::worldBox(optionsLayer()->getAudioToggle());
        int left = 0;
        int right = 0;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                // Takes the centre of the pixel and converts it to stage points. Pixel rows run
                // downwards and stage heights upwards, hence the flip: with both sizes at 1024 by
                // 768, pixel (0, 0) becomes (0.5, 767.5).
                const engine::Vec2 at{(px + 0.5f) * visible.width / width, visible.height - (py + 0.5f) * visible.height / height};
                if (!box.containsPoint(at)) continue;
                const uint8_t* p = &rgba[(size_t(py) * width + px) * 4];
                // All three channels must be at least 235, so a bright but tinted pixel such as
                // (255, 255, 200) is not counted as part of the knob.
                if (p[0] < 235 || p[1] < 235 || p[2] < 235) continue;
                // The middle third is counted on neither side. For a switch 90 points wide, only
                // the first 30 and the last 30 matter.
                if (at.x < box.getMinX() + box.size.width / 3) ++left;
                if (at.x > box.getMaxX() - box.size.width / 3) ++right;
            }
        }
        return {left, right};
    };
    AppUtils::setLocalSetting("AudioEnabled", "1");
    show(Scenes::options());
    auto [left, right] = whiteThirds();
    // The knob's side needs more than twice the other side's white pixels plus 50. With 40 on the
    // right, the left needs at least 131; the added 50 keeps a few stray pixels against none from
    // passing.
    EXPECT_GT(left, 2 * right + 50) << "music on: the knob on the left, by \"" << text("APP_ON") << "\"";
    ASSERT_TRUE(stage->tap(optionsLayer()->getAudioToggle()));
    std::tie(left, right) = whiteThirds();
    EXPECT_GT(right, 2 * left + 50) << "music off: the knob on the right";
}

// The language picker's Done and Cancel read clearly on their buttons: at least 4.5:1 between the
// caption's colour and the button drawn under it, in each language.
TEST_F(OptionsSceneTest, TheLanguagePickersButtonsReadClearly) {
    engine::testing::StageOptions drawn;
    drawn.viewFactory = [] {
        return std::unique_ptr<engine::View>(engine::SdlView::create("picker", 1024, 768, engine::SdlView::Mode::Offscreen));
    };
    startStage(drawn);
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    using contrast_check::luminance;
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        useLanguage(language);
        show(Scenes::options());
        ASSERT_TRUE(stage->tap(stage->findByName("selectLanguage")));
        stage->step(0.3f);
        std::vector<uint8_t> rgba;
        int width = 0;
        int height = 0;
        // One read of the frame serves both buttons, as nothing is stepped or tapped between them.
        ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height));
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        for (const char* key : {"LM_DONE", "LM_CANCEL"}) {
            SCOPED_TRACE(std::string(language) + " " + key);
            auto* button = dynamic_cast<engine::ui::Button*>(stage->findByText(text(key)));
            ASSERT_NE(button, nullptr);
            // Most of the button is its face: the middle luminance of its pixels is the face's.
            const engine::Rect box = layout_check::worldBox(button);
            std::vector<double> face;
            for (int py = 0; py < height; ++py) {
                for (int px = 0; px < width; ++px) {
                    const engine::Vec2 at{(px + 0.5f) * visible.width / width, visible.height - (py + 0.5f) * visible.height / height};
                    if (!box.containsPoint(at)) continue;
                    const uint8_t* p = &rgba[(size_t(py) * width + px) * 4];
                    face.push_back(luminance(p[0], p[1], p[2]));
                }
            }
            // Without a pixel inside the button's box, the access to the middle element below
            // would be out of range.
            ASSERT_FALSE(face.empty());
            // Puts only the middle element in its sorted place, which is all a median needs. With
            // an even count it is the upper of the two middle values: index 2 of 4.
            std::nth_element(face.begin(), face.begin() + face.size() / 2, face.end());
            const double back = face[face.size() / 2];
            const engine::Color3B caption = button->getTitleColor();
            // The caption's colour is taken from the button and not from the pixels, where the
            // smoothed edges of the letters mix it with the face.
            const double fore = luminance(caption.r, caption.g, caption.b);
            EXPECT_GE(contrast_check::ratio(back, fore), 4.5);
        }
    }
}

TEST_F(OptionsSceneTest, SignOutIsRefusedOfflineAndAskedFirstOnline) {
    account().setOffline(true);
    show(Scenes::options());
    ASSERT_TRUE(stage->tap(stage->findByName("signOut")));
    stage->stepFrames(1);
    EXPECT_EQ(popupText(), text("APP_SIGN_OUT_PROMPT_OFFLINE"));
    ASSERT_NE(popupButton("APP_OK"), nullptr);
    // Offline there is nothing to confirm, so the popup offers OK alone.
    EXPECT_EQ(popupButton("APP_CANCEL"), nullptr);

    account().setOffline(false);
    show(Scenes::options());
    ASSERT_TRUE(stage->tap(stage->findByName("signOut")));
    stage->stepFrames(1);
    EXPECT_EQ(popupText(), text("APP_SIGN_OUT_PROMPT"));
    ASSERT_TRUE(stage->tap(popupButton("APP_OK")));
    // Confirmed, the sign-out goes to the cloud, which cannot be reached: a box tells why, and the
    // player stays signed in.
    ASSERT_TRUE(stepUntil([&] { return messageBox() != nullptr; }));
    EXPECT_EQ(optionsLayer()->getBusyBox(), nullptr);

    // The busy box shows from the sign-out until its answer.
    messageBox()->close();
    // Called directly, past the prompt, and checked before any frame is stepped, so the busy box
    // is seen before an answer can remove it.
    optionsLayer()->logout();
    ASSERT_NE(optionsLayer()->getBusyBox(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return optionsLayer()->getBusyBox() == nullptr; }));
    EXPECT_NE(messageBox(), nullptr);
    EXPECT_EQ(sceneName(), "OptionsScene");
}

TEST_F(OptionsSceneTest, ASignOutAnswerLeadsToSignInOrExplainsTheFailure) {
    show(Scenes::options());
    optionsLayer()->onLogoutComplete(logoutAnswer(false, "The cloud said no"));
    stage->stepFrames(1);
    EXPECT_EQ(boxText(), "The cloud said no");
    messageBox()->close();

    // With a timeout noted on the account, a failure without a message of its own shows the
    // timeout text and offers to go offline or to retry.
    account().addToTimeouts();
    optionsLayer()->onLogoutComplete(logoutAnswer(false));
    stage->stepFrames(1);
    EXPECT_EQ(boxText(), text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"));
    EXPECT_THAT(boxButtons(), ElementsAre(text("MEDABLE_BUTTON_OFFLINE"), text("MEDABLE_BUTTON_RETRY")));
    stage->step(0.5f);
    ASSERT_TRUE(tapBoxButton("MEDABLE_BUTTON_OFFLINE"));
    stage->step(0.5f);
    EXPECT_TRUE(account().getIsOffline());
    EXPECT_EQ(sceneName(), "OptionsScene");
    // Offline now, a further sign-out is refused.
    ASSERT_TRUE(stage->tap(stage->findByName("signOut")));
    stage->stepFrames(1);
    EXPECT_EQ(popupText(), text("APP_SIGN_OUT_PROMPT_OFFLINE"));

    // The account is still offline from the step above, yet a successful answer leads to the
    // sign-in scene all the same.
    optionsLayer()->onLogoutComplete(logoutAnswer(true));
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "SignInScene");
}

TEST_F(OptionsSceneTest, ChoosingALanguageRebuildsTheMainMenuInIt) {
    show(Scenes::options());
    ASSERT_TRUE(stage->tap(stage->findByName("selectLanguage")));
    LanguagePicker* picker = optionsLayer()->getLanguagePicker();
    ASSERT_TRUE(picker->isVisible());
    stage->step(0.2f);
    const auto& languages = LanguageManager::GetInstance()->getSupportedLanguages();
    // Finds French by trying each index, so the order of the languages does not matter. If it is
    // not among them, the last one stays selected and the assertion below stops the test.
    for (int i = 0; i < static_cast<int>(languages.size()); ++i) {
        picker->setSelectedIndex(i);
        if (picker->getSelectedLanguage() == "fr_FR") break;
    }
    ASSERT_EQ(picker->getSelectedLanguage(), "fr_FR");
    engine::Node* done = stage->findByText(text("LM_DONE"));
    ASSERT_TRUE(stage->tap(done));
    stage->step(0.5f);
    EXPECT_EQ(sceneName(), "MainMenuScene");
    // The French words are written out, because a key looked up through text() could match a menu
    // left in the old language.
    EXPECT_NE(stage->findByText("Nouvelle séance"), nullptr);
    EXPECT_NE(stage->findByText("Statistiques"), nullptr);
}

TEST_F(OptionsSceneTest, EscapeClosesAnOpenPopupFirstThenGoesBackToTheMainMenu) {
    show(Scenes::options());
    ASSERT_TRUE(stage->tap(stage->findByName("signOut")));
    stage->stepFrames(1);
    ASSERT_EQ(popupText(), text("APP_SIGN_OUT_PROMPT"));
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "OptionsScene");
    EXPECT_EQ(popupText(), "");
    EXPECT_EQ(optionsLayer()->getBusyBox(), nullptr);  // closing is not confirming
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "MainMenuScene");
}

TEST_F(OptionsSceneTest, ItsLayoutIsCleanInEachLanguageWithALongAddressAtEachAspect) {
    // One frame of 4:3 and one of 7:3, each on a stage of its own. Within each, all three
    // languages go through the scene, the picker and the sign-out prompt.
    for (const engine::Size frame : {engine::Size(1024, 768), engine::Size(1792, 768)}) {
        engine::testing::StageOptions stageOptions;
        stageOptions.frameSize = frame;
        startStage(screenshots::withView(stageOptions));
        AppUtils::setLocalSetting("medableUsername", "annabelle.wintergarten-mustermann@example.org");
        for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
            const std::string where = std::string(language) + " at " + std::to_string(int(frame.width));
            SCOPED_TRACE(where);
            useLanguage(language);
            show(Scenes::options());
            snapshot("options-" + where);
            expectCleanLayout(running(), "options, " + where);
            // "On" and "Off" stand beside the switch, not on it, and "Music" before them.
            expectApart({"music", "audioOn", "audioToggle", "audioOff"}, OptionsScene::TOGGLE_LABEL_GAP - 1,
                        "music row, " + where);
            ASSERT_TRUE(stage->tap(stage->findByName("selectLanguage")));
            stage->step(0.6f);
            snapshot("language-picker-" + where);
            expectCleanLayout(running(), "language picker, " + where);
            // The picker has to be closed again before the sign-out button under it is tapped.
            ASSERT_TRUE(stage->tap(stage->findByText(text("LM_CANCEL"))));
            stage->stepFrames(1);
            ASSERT_TRUE(stage->tap(stage->findByName("signOut")));
            stage->stepFrames(1);
            snapshot("sign-out-prompt-" + where);
            expectCleanLayout(running(), "sign-out prompt, " + where);
        }
    }
}

}  // namespace
