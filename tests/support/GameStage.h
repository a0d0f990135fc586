// A headless stage with the built data, the game's sheets, the British English texts and a fresh
// settings store, running one empty scene: widgets, overlays and charts are tested on it.
#pragma once

#include "localisation/LanguageManager.h"
#include "shell/app/ZindleApplication.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class GameStage : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogSink([](const std::string&) {});
        dir = std::filesystem::temp_directory_path() / ("game-stage-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        files.setWritablePath(dir.string());
        engine::LocalStorage::close();
        ASSERT_TRUE(engine::LocalStorage::init((dir / "settings.db").string()));
        engine::Device::setLanguageOverride("en_GB.UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        startStage(options());
    }
    void TearDown() override {
        stage.reset();
        LanguageManager::ReleaseInstance();
        engine::Device::setLanguageOverride("");
        engine::LocalStorage::close();
        std::filesystem::remove_all(dir);
        engine::setLogSink({});
    }

    // The options of the stage SetUp starts.
    virtual engine::testing::StageOptions options() const { return {}; }

    // A new stage (and director) of these options, running a new empty scene.
    void startStage(const engine::testing::StageOptions& stageOptions) {
        stage.reset();
        stage = std::make_unique<engine::testing::Stage>(stageOptions);
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
        scene = engine::Scene::create();
        stage->run(scene);
    }

    static std::string text(const char* key) { return LanguageManager::GetInstance()->getStringForKey(key); }

    std::filesystem::path dir;
    std::unique_ptr<engine::testing::Stage> stage;
    engine::Scene* scene = nullptr;
};
