// What the benchmarks that build the game's scenes start with: a fresh player folder with the
// built data and the English texts, and the simulated Kiv they play with.
#pragma once

#include "localisation/LanguageManager.h"
#include "shell/app/ZindleApplication.h"

#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace bench {

// A new folder "/tmp/zindle-bench-<name>-XXXXXX" as the player's writable folder, the built data
// and the game's search paths, with a settings store in the folder when asked, and the English
// texts loaded. The folder's path, or "" when it could not be made.
inline std::string startGameData(const std::string& name, bool withSettingsStore) {
    std::string pattern = "/tmp/zindle-bench-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
    files.setSearchPaths(ZindleApplication::searchPaths());
    files.setWritablePath(pattern);
    if (withSettingsStore) engine::LocalStorage::init(pattern + "/settings.db");
    engine::Device::setLanguageOverride("en_GB.UTF-8");
    LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
    LanguageManager::GetInstance()->initLanguageManager();
    return pattern;
}

// False when the sensor has not connected within ten seconds. `heldScript` puts it down and takes
// it up again by time since its stream started ("held 0-25s, released 25-29s, held 29s-").
inline bool startHeldSensor(int kivID, int outputIntervalMs, const std::string& heldScript = "") {
    Corvane::SimulatedKivBridgeSettings settings;
    Corvane::SimulatedKivSensor sensor;
    sensor.kivID = kivID;
    sensor.name = "Kiv Blue";
    settings.sensors = {sensor};
    settings.held = true;
    settings.heldScript = heldScript;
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
