// A headless stage running the account scenes against a zindle-cloud of their own, with the
// credential stores held in memory and the texts of the shipped string files.
#pragma once

#include "CloudTestServer.h"
#include "ProgramHarness.h"

#include "cloud/MedableManager.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "cloud/ui/MedableEditBox.h"
#include "cloud/ui/SharedCredentialsObserver.h"
#include "cloud/ui/SignInScene.h"
#include "cloud/ui/UIConfig.h"
#include "cloud/ui/UILogoutHandler.h"
#include "localisation/LanguageManager.h"
#include "platform/credentials/LocalCredentialsClient.h"
#include "platform/credentials/MemoryCredentialStore.h"
#include "platform/credentials/SharedCredentialsClient.h"
#include "shell/app/ZindleApplication.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/app/View.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/Text.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class AccountSceneStage : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "Calm2024river";

    void SetUp() override {
        engine::setLogSink([this](const std::string& line) { log += line + "\n"; });
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        if (startCloud()) {
            ASSERT_TRUE(cloud.start()) << readWholeFile(cloud.serverLog());
        }
        Corvane::LocalCredentialsClient::releaseInstance();
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::setStoreFactory([this] { return localAvailable ? local : nullptr; });
        Corvane::SharedCredentialsClient::setStoreFactory([this] { return sharedAvailable ? shared : nullptr; });
        program = std::make_unique<ProgramHarness>();
        program->start(startCloud() ? &cloud : nullptr);
        initLanguages();
        account()->AddListener(&listener);
        stage = std::make_unique<engine::testing::Stage>(options());
        Medable::UIConfig::initialize(Medable::UIConfig::Landscape);
        stage->run(engine::Scene::create());
        Medable::SignInScene::setDestinationScene([] {
            auto* scene = engine::Scene::create();
            scene->setName("Destination");
            return scene;
        });
    }

    void TearDown() override {
        stage.reset();
        Medable::MedableManager::GetInstance()->removeCustomLogoutHandler();
        account()->RemoveListener(&listener);
        Medable::UILogoutHandler::releaseInstance();
        Medable::SharedCredentialsObserver::releaseInstance();
        Medable::SharedCredentialsObserver::setSwitchGuard({});
        Corvane::SharedCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::releaseInstance();
        Corvane::LocalCredentialsClient::setStoreFactory({});
        Corvane::SharedCredentialsClient::setStoreFactory({});
        Medable::SignInScene::setDestinationScene({});
        Medable::UserInfo::getInstance()->clear();
        program.reset();
        engine::setLogSink({});
    }

    void initLanguages() {
        auto* languages = LanguageManager::GetInstance();
        languages->addLanguageFile("appStrings.json");
        languages->initLanguageManager();
        languages->setCurrentLanguage(language());
        ASSERT_NE(text("MEDABLE_BUTTON_OK"), "");
    }
    // The program started afresh on the same files, as the next start of the game.
    void restartProgram() {
        program->restart();
        initLanguages();
        account()->AddListener(&listener);
    }

    virtual bool startCloud() const { return true; }
    virtual std::string language() const { return "en_GB"; }
    virtual engine::testing::StageOptions options() const { return {}; }

    Medable::MedableManager* account() { return Medable::MedableManager::GetInstance(); }
    static std::string text(const std::string& key) { return LanguageManager::GetInstance()->getStringForKey(key); }
    std::string setting(const std::string& key) { return account()->retrieveLocalSetting(key); }
    std::string runningName() const { return engine::Director::getInstance()->getRunningSceneName(); }

    // Steps frames (real time passes too, for the cloud's answers) until `done`; false on time-out.
    bool stepUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps until the text of `key` (or a text itself) is shown.
    bool waitForText(const std::string& shown, int timeoutMs = 20000) {
        return stepUntil([&] { return stage->findByText(shown) != nullptr; }, timeoutMs);
    }
    bool waitForScene(const std::string& name, int timeoutMs = 20000) {
        return stepUntil([&] { return runningName() == name; }, timeoutMs);
    }
    // Taps the button showing `caption`; the box's action runs on a later frame.
    bool tapText(const std::string& caption) {
        engine::Node* node = stage->findByText(caption);
        if (!node) return false;
        const bool hit = stage->tap(node);
        stage->stepFrames(2);
        return hit;
    }
    // What the screen shows, for failure messages.
    std::string screen() const {
        std::string all = "[" + engine::Director::getInstance()->getRunningSceneName() + "]";
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return !n->getShownText().empty(); })) {
            all += " | " + node->getShownText();
        }
        return all;
    }
    engine::Node* named(const std::string& name) const { return stage->findByName(name); }
    // Focuses an account field with a tap and types into it.
    void typeInto(const std::string& fieldName, const std::string& value) {
        auto* box = dynamic_cast<Medable::MedableEditBox*>(named(fieldName));
        ASSERT_NE(box, nullptr) << fieldName;
        engine::ui::EditBox* input = box->isPasswordRevealed() ? box->getRevealField() : box->getInputField();
        ASSERT_TRUE(stage->tap(input)) << fieldName;
        stage->type(value);
        stage->stepFrames(1);
    }
    bool enabled(const std::string& name) const {
        auto* widget = dynamic_cast<engine::ui::Widget*>(named(name));
        return widget && widget->isEnabled();
    }

    // An account in the cloud, registered from this device (so its location is verified here);
    // the program is then started afresh on the same files, signed out.
    void registerAccount(const std::string& email, const std::string& password = kPassword) {
        Medable::UserInfo info;
        info.firstName = "Ann";
        info.email = email;
        info.password = password;
        info.phonePrefix = "+44";
        info.phoneNumber = "7700900123";
        const size_t before = listener.countOf(Medable::IMedableListener::CallbackRegister);
        account()->registerAccount(info);
        ASSERT_TRUE(stepUntil([&] { return listener.countOf(Medable::IMedableListener::CallbackRegister) > before; }));
        ASSERT_TRUE(listener.last().success) << listener.last().message;
    }

    // Empties a field as select-all and delete would (a returning player's address is filled in).
    void clearField(const std::string& fieldName) {
        auto* box = dynamic_cast<Medable::MedableEditBox*>(named(fieldName));
        ASSERT_NE(box, nullptr) << fieldName;
        box->getInputField()->setText("");
    }
    // Signs in on the form of the running sign-in scene.
    void signInOnForm(const std::string& email, const std::string& password) {
        clearField("emailBox");
        typeInto("emailBox", email);
        typeInto("passwordBox", password);
        ASSERT_TRUE(enabled("signInButton"));
        ASSERT_TRUE(stage->tap(named("signInButton")));
        stage->stepFrames(1);
    }
    void showSignIn(engine::Scene* scene = nullptr) {
        stage->run(scene ? scene : Medable::SignInScene::createScene());
        stage->stepFrames(2);
    }
    // Everything this run wrote: the log, the analytics file, the settings and databases.
    std::string everythingWritten() {
        std::string all = log;
        for (const char* name : {"analytics.jsonl", "UserDefault.xml", "jsb.sqlite", "cacheEnc.db"}) {
            all += readWholeFile(program->dir() + "/" + name);
        }
        return all;
    }

    CloudTestServer cloud;
    std::unique_ptr<ProgramHarness> program;
    RecordingListener listener;
    std::unique_ptr<engine::testing::Stage> stage;
    std::shared_ptr<Corvane::MemoryCredentialStore> local = std::make_shared<Corvane::MemoryCredentialStore>();
    std::shared_ptr<Corvane::MemoryCredentialStore> shared = std::make_shared<Corvane::MemoryCredentialStore>();
    bool localAvailable = true;
    bool sharedAvailable = true;
    std::string log;
};

// The account screens drawn off screen, in the language the test is given as its parameter, with
// no cloud and no credential store on offer: what the drawn layout tests look at. Skips where
// SDL has no off-screen view.
class DrawnAccountScreens : public AccountSceneStage, public ::testing::WithParamInterface<const char*> {
protected:
    bool startCloud() const override { return false; }
    std::string language() const override { return GetParam(); }
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("account", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    void SetUp() override {
        AccountSceneStage::SetUp();
        if (HasFatalFailure()) return;
        if (!engine::Director::getInstance()->getView()) GTEST_SKIP() << "no off-screen SDL view";
        localAvailable = false;
        sharedAvailable = false;
    }
    // Whether the set-up stopped the test: the screens' own set-up then does nothing more.
    bool stopped() const { return HasFatalFailure() || IsSkipped(); }
};

