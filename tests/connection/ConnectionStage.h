// The headless game stage with the simulated sensor system behind the facade and the hub, and
// the connection screens' texts: the connection widgets and scenes are tested on it.
#pragma once

#include "../support/GameStage.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class ConnectionStage : public GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        useLanguage("en_GB");
    }
    void TearDown() override {
        // The scenes leave the hub and the facade in their destructors: they go first.
        stage.reset();
        if (KivInterface* kiv = KivInterface::peekInstance()) {
            kiv->removeEventListener(KivListener::GetInstance());
            KivInterface::releaseInstance();
        }
        KivListener::ReleaseInstance();
        KivDataManager::ReleaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        engine::MainThreadQueue::getInstance().clear();
        GameStage::TearDown();
    }

    static Corvane::SimulatedKivSensor sensor(int id, const std::string& name = "") {
        Corvane::SimulatedKivSensor s;
        s.kivID = id;
        s.name = name.empty() ? "Kiv " + std::to_string(id) : name;
        return s;
    }

    // Quick sensors: outputs at 50 Hz, so a held sensor shows within a few frames.
    static Corvane::SimulatedKivBridgeSettings quick(std::vector<Corvane::SimulatedKivSensor> sensors) {
        Corvane::SimulatedKivBridgeSettings s;
        s.sensors = std::move(sensors);
        s.outputIntervalMs = 20;
        s.discoveryIntervalMs = 5;
        s.connectDelayMs = 5;
        return s;
    }

    void startSensors(const Corvane::SimulatedKivBridgeSettings& settings) {
        engine::MainThreadQueue::getInstance().clear();
        Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
        KivInterface::getInstance(KivListener::GetInstance());
    }

    static Corvane::SimulatedKivBridge* bridge() {
        return dynamic_cast<Corvane::SimulatedKivBridge*>(Corvane::KivSdk::kivGetBridge());
    }

    static KivInterface* facade() { return KivInterface::getInstance(nullptr); }

    // The ids of the facade's registered list, in order.
    static std::vector<int> registered() {
        std::vector<int> ids;
        int count = 0;
        facade()->getNumRegisteredKivs(count);
        for (int i = 0; i < count; ++i) {
            KivInfo info;
            facade()->getRegisteredKivInfo(i, info);
            ids.push_back(info.kivID);
        }
        return ids;
    }

    // The ids the relaxation model holds.
    static std::vector<int> modelIds() {
        std::vector<int> ids;
        auto* model = KivDataManager::GetInstance();
        for (int i = 0; i < model->GetNumKivs(); ++i) ids.push_back(model->GetHandleForKivAtIndex(i));
        return ids;
    }

    // Frames until `done` holds; the bridge's thread gets a moment between frames. False when
    // it has not come to pass within `seconds` of real time.
    bool waitFor(const std::function<bool()>& done, double seconds = 10.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }

    // The texts of both string files in this language ("en_GB", "fr_FR", "de_DE").
    static void useLanguage(const std::string& language) {
        engine::Device::setLanguageOverride(language + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->addLanguageFile("kivConnectionStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
    }
};
