// Off-screen drawing for the render tests: a fresh temporary resource directory, PNG fixtures
// written with SDL, a frame drawn from a node tree and its pixels read back in design units.
#pragma once

#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/base/Ref.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>
#include <engine/scene/Node.h>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace render_test {

struct Rgba {
    int r, g, b, a;
};

inline bool near(const Rgba& got, const engine::Color4B& want, int tolerance = 8) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

inline std::string describe(const Rgba& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Writes a PNG whose pixel (x, y), y counted from the top row, is `colour(x, y)`.
inline void writePng(const std::string& path, int width, int height,
                     const std::function<engine::Color4B(int, int)>& colour) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            engine::Color4B c = colour(x, y);
            auto* p = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    ASSERT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

// A test with its own resource directory, a clean pair of caches, a log recorder and an
// off-screen view whose design area is `designWidth` × `designHeight` at one pixel per unit.
class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 192;

    void SetUp() override {
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(m_dir);
        files.setSearchPaths({});
        files.setWritablePath(m_dir + "/writable");
        engine::setLogSink([this](const std::string& line) { m_log.push_back(line); });
        engine::SpriteFrameCache::getInstance().removeAllSpriteFrames();
        engine::TextureCache::getInstance().removeAllTextures();
    }

    void TearDown() override {
        m_view.reset();
        engine::SpriteFrameCache::getInstance().removeAllSpriteFrames();
        engine::TextureCache::getInstance().removeAllTextures();
        engine::AutoreleasePool::getInstance().clear();
        engine::setLogSink({});
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    void writeText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(engine::FileUtils::getInstance().writeStringToFile(text, path(name)));
    }

    engine::SdlView& view() {
        if (!m_view) {
            m_view = engine::SdlView::create("render test", kWidth, kHeight, engine::SdlView::Mode::Offscreen);
            if (!m_view) ADD_FAILURE() << "no off-screen view";
            m_view->getRenderer()->setViewport({kWidth, kHeight}, {0, 0, kWidth, kHeight});
        }
        return *m_view;
    }

    // Draws `root` as a scene would be drawn and keeps the frame's pixels.
    void render(engine::Node* root, engine::Color4B background = engine::Color4B::BLACK) {
        engine::SdlView& v = view();
        v.beginFrame();
        engine::Renderer& renderer = *v.getRenderer();
        renderer.beginFrame(background);
        if (root) root->visit(renderer, engine::AffineTransform::IDENTITY, 0);
        ASSERT_TRUE(renderer.readPixels(m_pixels, m_frameWidth, m_frameHeight));
        v.endFrame();
    }

    // The colour at a design point (y up) of the last rendered frame.
    Rgba at(float x, float y) const {
        const engine::Renderer& renderer = *m_view->getRenderer();
        engine::Vec2 p = renderer.designToPixels({x, y});
        int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
        if (px < 0 || py < 0 || px >= m_frameWidth || py >= m_frameHeight) return {-1, -1, -1, -1};
        const uint8_t* c = &m_pixels[(static_cast<size_t>(py) * m_frameWidth + px) * 4];
        return {c[0], c[1], c[2], c[3]};
    }

    // How many pixels of the frame are not the background.
    int inkCount(const engine::Rect& designArea, const engine::Color4B& background) const {
        int count = 0;
        for (float y = designArea.getMinY() + 0.5f; y < designArea.getMaxY(); y += 1)
            for (float x = designArea.getMinX() + 0.5f; x < designArea.getMaxX(); x += 1)
                if (!near(at(x, y), background, 24)) ++count;
        return count;
    }

    bool logged(const std::string& fragment) const {
        for (const auto& line : m_log)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }

    TempDir m_temp{"render"};
    const std::string& m_dir = m_temp.path();
    std::vector<std::string> m_log;
    std::unique_ptr<engine::SdlView> m_view;
    std::vector<uint8_t> m_pixels;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
};

}  // namespace render_test
