// The stage the shell's scenes are tested on: the game's texts (with the account's), an account
// manager that reaches no server, a sensor bridge whose answers the test sets, the desktop's
// permission manager, and the analytics sink in the test's directory.
#pragma once

#include "core/FakeKivBridge.h"
#include "support/GameStage.h"
#include "support/LayoutCheck.h"
#include "support/Screenshots.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/MessageBox.h"
#include "cloud/ui/UIConfig.h"
#include "content/CFDownloadManager.h"
#include "content/ZindleDownloadManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "localisation/LanguageManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/permissions/AndroidPermissionsManagerBridge.h"
#include "shell/ui/AppUtils.h"

#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

// The answers of the sensor system that the shell asks about.
class ShellKivBridge : public FakeKivBridge {
public:
    static ShellKivBridge*& current() {
        static ShellKivBridge* bridge = nullptr;
        return bridge;
    }
    ~ShellKivBridge() override {
        if (current() == this) current() = nullptr;
    }
    bool isBluetoothActive() override { return bluetooth; }
    int getNumRegisteredKivs() override { return registered; }
    int getKivIDFromRegisteredKiv(int) override { return registeredId; }
    bool isConnected(int) override { return connected; }

    bool bluetooth = true;
    int registered = 0;
    int registeredId = -1;
    bool connected = false;
};

class ShellSceneStage : public GameStage {
protected:
    // Draws its frames only when ZINDLE_SCREENSHOT_DIR asks for shots.
    engine::testing::StageOptions options() const override { return screenshots::withView(); }
    // The room left between two nodes' boxes on the screen, along the wider of the two axes; below
    // zero they overlap.
    static float gapBetween(const engine::Node* a, const engine::Node* b) {
        const engine::Rect p = layout_check::worldBox(a);
        const engine::Rect q = layout_check::worldBox(b);
        const float dx = std::max(q.getMinX() - p.getMaxX(), p.getMinX() - q.getMaxX());
        const float dy = std::max(q.getMinY() - p.getMaxY(), p.getMinY() - q.getMaxY());
        return std::max(dx, dy);
    }
    // Every two of the named nodes shown now keep at least `room` apart.
    void expectApart(const std::vector<std::string>& names, float room, const std::string& where) const {
        for (size_t i = 0; i < names.size(); ++i) {
            for (size_t j = i + 1; j < names.size(); ++j) {
                const engine::Node* a = stage->findByName(names[i]);
                const engine::Node* b = stage->findByName(names[j]);
                if (!a || !b) {
                    ADD_FAILURE() << where << ": no " << (a ? names[j] : names[i]);
                    continue;
                }
                EXPECT_GE(gapBetween(a, b), room) << where << ": " << names[i] << " and " << names[j];
            }
        }
    }
    // The frame shown now, as DIR/name.png when asked for.
    void snapshot(const std::string& name) { screenshots::save(*stage, name); }

    void SetUp() override {
        GameStage::SetUp();
        if (HasFatalFailure()) return;
        Medable::UIConfig::initialize(Medable::UIConfig::Landscape);
        // The account manager brings its own texts; all are read once it exists.
        LanguageManager::ReleaseInstance();
        Medable::MedableManager::configure("https://127.0.0.1:9/kivcloud/v2", "test-client", "https://127.0.0.1:9/");
        Medable::MedableManager::GetInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->addLanguageFile("kivConnectionStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        Corvane::androidPermissionsManagerInitialize();
        Corvane::KivSdk::setBridgeFactory([] {
            auto bridge = std::make_unique<ShellKivBridge>();
            ShellKivBridge::current() = bridge.get();
            return bridge;
        });
        KivInterface::getInstance()->addEventListener(KivListener::GetInstance());
        Corvane::Analytics::getInstance().startSession();
    }
    void TearDown() override {
        stage.reset();
        Corvane::androidPermissionsManagerSetCallback({});
        engine::MainThreadQueue::getInstance().clear();
        Corvane::Analytics::getInstance().endSession();
        KivInterface::releaseInstance();
        // The main menu starts the download manager, whose transfers write into the directory.
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::GetInstance()->cancelDownload();
        CFDownloadManager::ReleaseInstance();
        Medable::MedableManager::ReleaseInstance();
        GameStage::TearDown();
    }

    ShellKivBridge& bridge() { return *ShellKivBridge::current(); }
    Medable::MedableManager& account() { return *Medable::MedableManager::GetInstance(); }

    // Runs the scene and lets it enter.
    void show(engine::Scene* next) {
        stage->run(next);
        stage->stepFrames(2);
    }
    std::string sceneName() const { return engine::Director::getInstance()->getRunningSceneName(); }
    engine::Scene* running() const { return engine::Director::getInstance()->getRunningScene(); }

    // A shown node showing the text of `key`.
    engine::Node* shownText(const char* key) const {
        for (engine::Node* node : stage->findAll([&](const engine::Node* n) { return n->getShownText() == text(key); })) {
            if (layout_check::isShown(node)) return node;
        }
        return nullptr;
    }
    // The topmost message box and its message, or null.
    Medable::MessageBox* messageBox() const {
        auto all = stage->findAll([](const engine::Node* n) { return dynamic_cast<const Medable::MessageBox*>(n); });
        return all.empty() ? nullptr : dynamic_cast<Medable::MessageBox*>(all.back());
    }
    std::vector<std::string> boxButtons() const {
        std::vector<std::string> titles;
        if (Medable::MessageBox* box = messageBox()) {
            for (engine::Node* node : stage->findAll([box](const engine::Node* n) {
                     auto* b = dynamic_cast<const engine::ui::Button*>(n);
                     return b && !b->getTitleText().empty() && layout_check::isAncestor(box, n);
                 })) {
                titles.push_back(node->getShownText());
            }
        }
        return titles;
    }
    // Taps the box button titled with the text of `key`.
    bool tapBoxButton(const char* key) {
        Medable::MessageBox* box = messageBox();
        for (engine::Node* node : stage->findAll([&](const engine::Node* n) {
                 return dynamic_cast<const engine::ui::Button*>(n) && n->getShownText() == text(key) &&
                        layout_check::isAncestor(box, n);
             })) {
            return stage->tap(node);
        }
        return false;
    }

    // The scene events the analytics sink has written.
    std::vector<std::string> analyticsEvents() const {
        std::vector<std::string> events;
        std::ifstream in(Corvane::Analytics::getInstance().filePath());
        std::string line;
        const std::string marker = "\"name\":\"";
        while (std::getline(in, line)) {
            const size_t at = line.find(marker);
            if (at == std::string::npos) continue;
            const size_t from = at + marker.size();
            events.push_back(line.substr(from, line.find('"', from) - from));
        }
        return events;
    }

    // Runs frames, draining the main-thread queue, until `done` or two seconds of wall time.
    bool stepUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    void useLanguage(const std::string& code) { LanguageManager::GetInstance()->setCurrentLanguage(code); }
};
