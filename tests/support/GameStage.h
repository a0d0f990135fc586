// A headless stage with the built data, the game's sheets, the British English texts and a fresh
// settings store, running one empty scene: widgets, overlays and charts are tested on it.
#pragma once

#include "localisation/LanguageManager.h"
#include "shell/app/ZindleApplication.h"
#include "support/TempDir.h"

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
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        files.setWritablePath(dir.path());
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

    TempDir dir{"game-stage"};
    std::unique_ptr<engine::testing::Stage> stage;
    engine::Scene* scene = nullptr;
};
