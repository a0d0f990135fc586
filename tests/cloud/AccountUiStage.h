// A headless stage with the built data, the account interface's sheets and its landscape sizes,
// running one empty scene; the widget tests of the account interface start from it.
#pragma once

#include "cloud/ui/UIConfig.h"
#include "shell/app/ZindleApplication.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class AccountUiStage : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogSink([](const std::string&) {});
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths(ZindleApplication::searchPaths());
        stage = std::make_unique<engine::testing::Stage>(options());
        Medable::UIConfig::initialize(Medable::UIConfig::Landscape);
        scene = engine::Scene::create();
        stage->run(scene);
    }
    void TearDown() override {
        stage.reset();
        engine::setLogSink({});
    }
    virtual engine::testing::StageOptions options() const { return {}; }

    float contentScale() const { return engine::Director::getInstance()->getContentScaleFactor(); }

    std::unique_ptr<engine::testing::Stage> stage;
    engine::Scene* scene = nullptr;
};
