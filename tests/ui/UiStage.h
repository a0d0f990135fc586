// A headless stage running one empty scene, with a plain white sprite frame for widget images.
#pragma once

#include <engine/render/SpriteFrame.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <gtest/gtest.h>

#include <vector>

class UiStageTest : public ::testing::Test {
protected:
    // A 20 × 10 frame, so that images have a size of their own.
    static constexpr const char* kFrame = "ui_test_box.png";

    void SetUp() override {
        std::vector<uint8_t> white(20 * 10 * 4, 255);
        engine::Texture* texture = engine::Texture::createFromRGBA(20, 10, white.data());
        engine::SpriteFrameCache::getInstance().addSpriteFrame(engine::SpriteFrame::createWithTexture(texture, 1.0f),
                                                               kFrame);
        scene = engine::Scene::create();
        stage.run(scene);
    }

    void TearDown() override { engine::SpriteFrameCache::getInstance().removeSpriteFrameByName(kFrame); }

    engine::testing::Stage stage;
    engine::Scene* scene = nullptr;
};
