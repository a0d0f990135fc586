// The game around a play scene: zindle-cloud and a signed-in account, the built data, a headless
// stage and a simulated Kiv (calm player, held unless a script says otherwise), connected and
// streaming as the connection screens leave it.
//
//   play("SessionScene");                       // or installPack("mountain"); play(...)
//   ASSERT_TRUE(runUntilScene("SessionResultsScene"));
#pragma once

#include "AccountTestSupport.h"

#include "cloud/MedableManager.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "localisation/LanguageManager.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "shell/ui/AppUtils.h"
#include "shell/app/ZindleApplication.h"
#include "shell/ui/SceneFactories.h"

#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

class PlayStage : public AccountTest {
protected:
    static constexpr int kKivID = 1;
    static constexpr const char* kEmail = "ann@example.com";

    void SetUp() override {
        engine::setLogSink([](const std::string&) {});
        AccountTest::SetUp();
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        engine::Device::setLanguageOverride(language());
        loadStrings();
        if (signsIn()) {
            signUp(kEmail);
            signIn(kEmail);
        }
        AppUtils::setLocalSetting("kivid", std::to_string(kKivID));
        startSensor();
        stage = std::make_unique<engine::testing::Stage>(stageOptions());
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
    }

    void TearDown() override {
        stage.reset();
        KivInterface::getInstance()->removeEventListener(KivListener::GetInstance());
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        engine::MainThreadQueue::getInstance().clear();
        engine::Device::setLanguageOverride("");
        AccountTest::TearDown();
        engine::setLogSink({});
    }

    virtual engine::testing::StageOptions stageOptions() const { return {}; }
    virtual const char* language() const { return "en_GB.UTF-8"; }
    virtual bool signsIn() const { return true; }
    virtual std::string heldScript() const { return ""; }
    virtual int outputIntervalMs() const { return 2; }

    // The game's own string files and the account manager's, whose boxes end a session.
    static void loadStrings() {
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->addLanguageFile("kivConnectionStrings.json");
        LanguageManager::GetInstance()->addLanguageFile(Medable::MedableManager::ms_medableLanguageFile);
        LanguageManager::GetInstance()->initLanguageManager();
    }
    // Another start of the program on a new device, with the game's strings.
    void newGameDevice() {
        newDevice();
        loadStrings();
    }

    // The sensor the connection wizard would have left: connected and streaming, the model empty.
    void startSensor() {
        Corvane::SimulatedKivBridgeSettings settings;
        Corvane::SimulatedKivSensor sensor;
        sensor.kivID = kKivID;
        sensor.name = "Kiv Blue";
        settings.sensors = {sensor};
        settings.held = true;
        settings.heldScript = heldScript();
        settings.outputIntervalMs = outputIntervalMs();
        settings.discoveryIntervalMs = 2;
        settings.connectDelayMs = 2;
        settings.seed = 3;
        engine::MainThreadQueue::getInstance().clear();
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
        KivDataManager::GetInstance()->SetDifficultyLevel(0);
        KivDataManager::GetInstance()->ResetKivs();
        while (KivDataManager::GetInstance()->GetNumKivs() > 0) {
            KivDataManager::GetInstance()->RemoveKiv(KivDataManager::GetInstance()->GetHandleForKivAtIndex(0));
        }
        kiv->connectKiv(kKivID);
        ASSERT_TRUE(program->pumpUntil([&] {
            bool connected = false;
            return kiv->isKivConnected(kKivID, connected) == KivResultSuccess && connected;
        }));
        kiv->requestStartStream(kKivID);
    }

    // Installs a pack built for the CDN, as a download would.
    void installPack(const std::string& name) {
        const std::string zip = std::string(ZINDLE_BINARY_DIR) + "/data-cdn/TheZindle/zips/v1/" + name + ".zip";
        std::filesystem::copy_file(zip, program->dir() + "/" + name + ".zip",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(AppUtils::uncompressFile(name + ".zip"));
    }

    engine::Scene* play(const std::string& sceneName) {
        engine::Scene* scene = nullptr;
        if (sceneName == "SessionScene") {
            scene = Scenes::session();
        } else {
            AppUtils::setLevelToLoad(sceneName);
            scene = Scenes::newLevelsSession();
        }
        stage->run(scene);
        return scene;
    }

    template <class T>
    T* layer() const {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        if (!scene || scene->getChildren().empty()) return nullptr;
        return dynamic_cast<T*>(scene->getChildren().front());
    }

    // The text of a key in the current language; a missing key fails the test, since an empty
    // text would match any empty label.
    static std::string textOf(const char* key) {
        const std::string text = LanguageManager::GetInstance()->getStringForKey(key);
        EXPECT_FALSE(text.empty()) << key << " has no text";
        return text;
    }
    // The label showing this key's text where the player sees it (it and its ancestors visible,
    // not faded out), or null.
    engine::Node* shownText(const char* key) const {
        const std::string text = textOf(key);
        if (text.empty()) return nullptr;
        const auto found = stage->findAll([&](const engine::Node* node) {
            if (node->getShownText() != text || node->getDisplayedOpacity() == 0) return false;
            for (const engine::Node* n = node; n; n = n->getParent()) {
                if (!n->isVisible()) return false;
            }
            return true;
        });
        return found.empty() ? nullptr : found.front();
    }

    std::string runningScene() const { return engine::Director::getInstance()->getRunningSceneName(); }

    // Frames of a second each, with the bridge's thread and the network given time in between,
    // until `done` holds; false after `wallSeconds`.
    bool runUntil(const std::function<bool()>& done, int wallSeconds = 120) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            stage->stepFrames(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool runUntilScene(const std::string& name, int wallSeconds = 120) {
        return runUntil([&] { return runningScene() == name; }, wallSeconds);
    }

    std::unique_ptr<engine::testing::Stage> stage;
};
