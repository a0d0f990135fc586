// The simulated Kiv the play benchmarks are played with: one sensor, held, connected and
// streaming before the scene is built.
#pragma once

#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <chrono>
#include <memory>
#include <thread>

namespace bench {

// False when the sensor has not connected within ten seconds.
inline bool startHeldSensor(int kivID, int outputIntervalMs) {
    Corvane::SimulatedKivBridgeSettings settings;
    Corvane::SimulatedKivSensor sensor;
    sensor.kivID = kivID;
    sensor.name = "Kiv Blue";
    settings.sensors = {sensor};
    settings.held = true;
    settings.outputIntervalMs = outputIntervalMs;
    settings.discoveryIntervalMs = 2;
    settings.connectDelayMs = 2;
    settings.seed = 3;
    Corvane::KivSdk::setBridgeFactory([settings] { return std::make_unique<Corvane::SimulatedKivBridge>(settings); });
    KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
    KivDataManager::GetInstance()->SetDifficultyLevel(0);
    kiv->connectKiv(kivID);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool connected = false;
        if (kiv->isKivConnected(kivID, connected) == KivResultSuccess && connected) break;
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kiv->requestStartStream(kivID);
    return true;
}

}  // namespace bench
