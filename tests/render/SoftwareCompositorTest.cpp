// The software path's own compositor against SDL's renderer: the same node trees drawn by both,
// pixel by pixel. Nearest sampling and edge rules differ a little between the two, so the bound is
// on how much of the ink may differ, and by how much.
#include "RenderFixture.h"
#include "SheetFixture.h"

#include <engine/scene/DrawNode.h>
#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>
#include <engine/scene/LayerColor.h>
#include <engine/ui/Layout.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using engine::Color4B;
using engine::Renderer;
using engine::Sprite;
using engine::Vec2;
using namespace render_test;

namespace {

// Draws the same tree through SDL and through the engine's own compositor and counts the pixels
// that disagree. Tests with a known right answer probe the frame directly instead of comparing.
class SoftwareCompositorTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Four coloured quarters inside a rim that fades out: colour, alpha and orientation all show.
        writePng(path("quarters.png"), 24, 16, [](int x, int y) {
            // The distance from the centre as a share of the half size, taking the larger of the
            // two axes, so lines of equal value are rectangles. In a middle row, column 0 gives
            // 11.5 / 12 = 0.96 and column 2 gives 0.79.
            const float d = std::max(std::fabs(x - 11.5f) / 12, std::fabs(y - 7.5f) / 8);
            // The fade starts at 0.8, where (1 - d) × 5 is exactly 1, so there is no jump in
            // alpha. In a middle row column 0 gets 53, column 1 gets 159 and column 2 is opaque.
            // The product stays below 255 in the rim, so the cast cannot overflow.
            const auto a = static_cast<uint8_t>(d > 0.8f ? 255 * (1 - d) * 5 : 255);
            if (y < 8) return x < 12 ? Color4B(250, 40, 40, a) : Color4B(40, 250, 40, a);
            return x < 12 ? Color4B(40, 40, 250, a) : Color4B(250, 250, 40, a);
        });
    }

    struct Comparison {
        int ink = 0;       // pixels either drawing changed from the background
        int differing = 0; // of those, pixels more than `tolerance` apart in a channel
        // The widest gap in one channel over all the ink, whether or not it passes the tolerance.
        // It is used in failure messages.
        int largest = 0;
        // Taken from the second drawing. If it is false, the frames do not show our compositor
        // against SDL, and their agreement proves nothing.
        bool composited = false;
    };

    // Builds the tree twice, draws it with SDL and then with ours, and compares the frames.
    Comparison compare(const std::function<void(engine::Node*)>& build, int tolerance = 8) {
        Comparison result;
        std::vector<uint8_t> frames[2];
        // Ours comes last on purpose: after compare() returns, the fixture's pixels are those of
        // our compositor, and a test may go on to examine them. The renderer also stays set to it.
        const Renderer::Compositor order[2] = {Renderer::Compositor::Sdl, Renderer::Compositor::Pixman};
        for (int i = 0; i < 2; ++i) {
            view().getRenderer()->setCompositor(order[i]);
            engine::RefPtr<engine::Node> root = engine::Node::create();
            // The ink count below looks for exactly this background colour, so the two must be
            // changed together.
            root->addChild(engine::LayerColor::create(Color4B(20, 30, 60, 255)));
            // The builder runs once for each compositor and has to make new nodes on each call.
            build(root.get());
            render(root.get());
            frames[i] = m_pixels;
            if (i == 1) result.composited = view().getRenderer()->getLastFrameStats().composited;
        }
        for (size_t p = 0; p + 3 < frames[0].size(); p += 4) {
            // A pixel counts as ink if either frame changed it, so something drawn by only one of
            // the two is still compared. Alpha is left out of both this check and the comparison.
            const bool inked = frames[0][p] != 20 || frames[0][p + 1] != 30 || frames[0][p + 2] != 60 ||
                               frames[1][p] != 20 || frames[1][p + 1] != 30 || frames[1][p + 2] != 60;
            if (!inked) continue;
            ++result.ink;
            int worst = 0;
            for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(frames[0][p + k] - frames[1][p + k]));
            result.largest = std::max(result.largest, worst);
            if (worst > tolerance) ++result.differing;
        }
        return result;
    }

    // Adds the image to the tree and returns it for further settings. The tree keeps it alive, so
    // the plain pointer is valid as long as the parent holds it.
    static Sprite* sprite(engine::Node* root, Vec2 position) {
        Sprite* s = Sprite::create("quarters.png");
        s->setPosition(position);
        root->addChild(s);
        return s;
    }
};

TEST_F(SoftwareCompositorTest, DrawsWhatSdlDrawsWithinTheStatedBound) {
    struct Case {
        const char* what;
        std::function<void(engine::Node*)> build;
        // Share of the ink more than 8 apart: none for copies at their own size; scaled ones take a
        // neighbouring texel at a few texel edges; turned ones differ along their edges and along
        // every edge between texels, since the two sample a turned texel at a different point.
        double mostDiffering;
    };
    const Case cases[] = {
        {"upright copies at their own size, faded and tinted",
         [](engine::Node* root) {
             sprite(root, {30, 30});
             sprite(root, {70, 30})->setOpacity(120);
             sprite(root, {110, 30})->setColor({255, 128, 0});
             Sprite* added = sprite(root, {150, 30});
             added->setBlendMode(engine::BlendMode::Additive);
             added->setOpacity(200);
         },
         0.0},
        {"scaled and mirrored copies",
         [](engine::Node* root) {
             sprite(root, {40, 60})->setScale(2.5f);
             Sprite* mirrored = sprite(root, {120, 60});
             mirrored->setScale(3.0f, 1.5f);
             mirrored->setFlippedX(true);
             Sprite* upsideDown = sprite(root, {200, 60});
             upsideDown->setScale(2.0f);
             upsideDown->setFlippedY(true);
         },
         0.03},
        {"turned and faded sprites",
         [](engine::Node* root) {
             sprite(root, {60, 90})->setRotation(30);
             Sprite* faded = sprite(root, {130, 90});
             faded->setRotation(-60);
             faded->setScale(2);
             faded->setOpacity(150);
         },
         0.25},
        {"solid shapes and coloured text",
         [](engine::Node* root) {
             engine::DrawNode* shapes = engine::DrawNode::create();
             const Vec2 diamond[4] = {{40, 100}, {80, 140}, {40, 180}, {0, 140}};
             shapes->drawSolidPolygon(diamond, 4, engine::Color4F(1, 0.5f, 0.2f, 0.8f));
             root->addChild(shapes);
             auto* panel = engine::LayerColor::create(Color4B(200, 200, 220, 140), 120, 40);
             panel->setPosition({110, 120});
             root->addChild(panel);
             engine::Label* label =
                 engine::Label::createWithTTF("Zindle", engine::FontCache::defaultFontPath(), 24);
             label->setColor({255, 220, 0});
             label->setPosition({170, 140});
             root->addChild(label);
         },
         0.05},
    };
    for (const Case& c : cases) {
        const Comparison got = compare(c.build);
        EXPECT_TRUE(got.composited) << c.what << ": drawn by our compositor";
        // An empty drawing would pass the next check with 0 differing out of 0, so a minimum of
        // ink is asked for first.
        EXPECT_GT(got.ink, 200) << c.what;
        // The bound grows with what was drawn: at 0.03, 4000 pixels of ink may hold 120 that
        // differ. At 0.0 not a single one may.
        EXPECT_LE(got.differing, c.mostDiffering * got.ink)
            << c.what << ": " << got.differing << " of " << got.ink << " pixels apart, up to " << got.largest;
    }
}

TEST_F(SoftwareCompositorTest, WhiteAndOpaqueFramesOfASheetDrawAsSdlDrawsThem) {
    // A sheet's opaque white frame tinted is drawn as a fill of its tint, and an opaque frame at
    // full opacity is written rather than blended: what shows must be what SDL shows.
    writeSheet(m_dir);
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
    // Places a named frame of the sheet with a separate scale for each axis. A negative scale
    // mirrors it.
    auto frame = [](engine::Node* root, const char* name, Vec2 at, Vec2 scale) {
        Sprite* s = Sprite::createWithSpriteFrameName(name);
        s->setPosition(at);
        s->setScale(scale.x, scale.y);
        root->addChild(s);
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(engine::Node*)> build;
    };
    const Case cases[] = {
        {"a white frame tinted black and faded over a picture, as a dimming",
         [&](engine::Node* root) {
             sprite(root, {60, 60})->setScale(3);
             // The 8 × 8 frame becomes 320 × 240 around the middle of a 256 × 192 output, so the
             // dimming reaches past all four edges and no border of it is seen.
             Sprite* dim = frame(root, "white.png", {128, 96}, {40, 30});
             dim->setColor({0, 0, 0});
             dim->setOpacity(150);
         }},
        {"white frames tinted opaque, mirrored, turned a quarter and added",
         [&](engine::Node* root) {
             sprite(root, {60, 60})->setScale(3);
             Sprite* bar = frame(root, "white.png", {20, 96}, {3, 20});
             bar->setColor({0, 0, 0});
             Sprite* mirrored = frame(root, "white.png", {90, 40}, {-5, 4});
             mirrored->setColor({200, 120, 40});
             Sprite* turned = frame(root, "white.png", {150, 140}, {6, 2});
             // The frame is scaled to 48 × 16 and then turned, so it stands 16 wide and 48 high.
             turned->setRotation(90);
             turned->setColor({90, 200, 250});
             Sprite* added = frame(root, "white.png", {70, 60}, {6, 6});
             added->setBlendMode(engine::BlendMode::Additive);
             added->setColor({120, 40, 10});
             added->setOpacity(180);
         }},
        {"an opaque frame at full opacity, scaled, over sprites and beside its faded self",
         [&](engine::Node* root) {
             sprite(root, {60, 60})->setScale(3);
             frame(root, "red.png", {60, 60}, {2.5f, 1.5f});
             frame(root, "red.png", {150, 60}, {2, 2})->setOpacity(100);
             // The tint multiplies channel by channel, so pure red under (100, 255, 100) comes out
             // as (100, 0, 0).
             frame(root, "red.png", {200, 140}, {1, 1})->setColor({100, 255, 100});
         }},
    };
    for (const Case& c : cases) {
        const Comparison got = compare(c.build);
        EXPECT_TRUE(got.composited) << c.what;
        EXPECT_GT(got.ink, 200) << c.what;
        // A pixel counts as differing only when a channel is more than 8 apart, so zero here means
        // close agreement everywhere, not identical bytes.
        EXPECT_EQ(got.differing, 0) << c.what << ": " << got.differing << " of " << got.ink << " pixels apart, up to "
                                    << got.largest;
    }
}

TEST_F(SoftwareCompositorTest, GlyphPagesAreSharedByFontsAndKeepOneCopyOfTheirPixels) {
    const std::string face = engine::FontCache::defaultFontPath();
    ASSERT_FALSE(face.empty());
    view().getRenderer()->setCompositor(Renderer::Compositor::Pixman);
    {
        engine::RefPtr<engine::Node> root = engine::Node::create();
        root->addChild(engine::Label::createWithTTF("Zi", face, 24));
        root->addChild(engine::Label::createWithTTF("ca", face, 31));
        // The page has to be drawn once before its memory is checked below, because the single
        // premultiplied copy is what it holds after drawing.
        render(root.get());
    }
    auto small = engine::FontCache::getInstance().get(face, 24);
    auto large = engine::FontCache::getInstance().get(face, 31);
    ASSERT_TRUE(small && large);
    engine::Texture* page = small->getGlyph('Z').page;
    ASSERT_NE(page, nullptr);
    // Compares the pointers themselves: a glyph of size 31 must lie on the very page that holds
    // one of size 24.
    EXPECT_EQ(large->getGlyph('c').page, page) << "two sizes share a page";
    // Four bytes for each pixel make exactly one copy. Keeping the plain pixels beside the
    // premultiplied ones would double the figure.
    EXPECT_EQ(page->getHeldBytes(), static_cast<size_t>(page->getPixelsWide()) * page->getPixelsHigh() * 4)
        << "drawn, the page keeps its premultiplied pixels alone";

    // New glyphs go into the page's pixels made again from that copy: both drawings show them.
    const Comparison got = compare([&](engine::Node* root) {
        // Letters such as n, d, x and q were not drawn at this size before, so they must be added
        // to a page whose original pixels are no longer held.
        engine::Label* label = engine::Label::createWithTTF("Zindle xq 42", face, 24);
        label->setColor({255, 220, 0});
        label->setPosition({120, 100});
        root->addChild(label);
        engine::Label* other = engine::Label::createWithTTF("calm breath", face, 31);
        other->setPosition({120, 160});
        root->addChild(other);
    });
    EXPECT_TRUE(got.composited);
    EXPECT_GT(got.ink, 200);
    EXPECT_LE(got.differing, 0.05 * got.ink) << got.differing << " of " << got.ink << " apart, up to " << got.largest;
}

TEST_F(SoftwareCompositorTest, ATurnedFadedFrameOfASheetShowsNothingOfItsNeighbours) {
    // "red.png" sits against the coloured quarters of "quad.png" on the sheet: turned, scaled and
    // faded, it must show red over the background and not a texel of its neighbour.
    writeSheet(m_dir);
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
    const Comparison got = compare([](engine::Node* root) {
        Sprite* s = Sprite::createWithSpriteFrameName("red.png");
        s->setPosition({80, 90});
        s->setRotation(30);
        s->setScale(3);
        s->setOpacity(160);
        root->addChild(s);
    });
    EXPECT_TRUE(got.composited);
    EXPECT_LE(got.differing, 0.25 * got.ink) << got.differing << " of " << got.ink << " apart, up to " << got.largest;
    // Red at 160 over (20, 30, 60) leaves green and blue below the background's own.
    int red = 0, foreign = 0;
    // compare() draws with our compositor last, so these are its pixels and not SDL's.
    for (size_t p = 0; p + 3 < m_pixels.size(); p += 4) {
        // Red at opacity 160 over a background of 20 gives about 167. The threshold of 28 also
        // counts the softer pixels along the edge while leaving out the plain background.
        if (m_pixels[p] > 28) ++red;
        // A red texel can only lower green and blue, to about 11 and 22. A value above the
        // background's 30 or 60, with 4 to spare for rounding, must come from another frame.
        if (m_pixels[p + 1] > 34 || m_pixels[p + 2] > 64) ++foreign;
    }
    // Three times 16 on each side is 2304 pixels. Four fifths of that, 1843, leaves room for the
    // edges.
    EXPECT_GT(red, 16 * 16 * 9 * 8 / 10) << "the frame shows at three times its size";
    EXPECT_EQ(foreign, 0) << "texels of the neighbouring frame drawn";
}

TEST_F(SoftwareCompositorTest, ASpriteTurnedAQuarterShowsItsQuartersTurned) {
    // SDL's software renderer reads such a quad as an unturned copy and shows the image mirrored
    // along its diagonal; ours turns it.
    view().getRenderer()->setCompositor(Renderer::Compositor::Pixman);
    engine::RefPtr<engine::Node> root = engine::Node::create();
    Sprite* turned = sprite(root.get(), {100, 100});
    turned->setRotation(90);
    // The 24 × 16 image grows to 72 × 48 and then stands 48 wide and 72 high around (100, 100).
    // The probes lie 12 across and 10 up or down from the middle, well inside their quarters.
    turned->setScale(3);
    // The tint has a different value in each channel, so mixed-up channels would show. Blue (40,
    // 40, 250) becomes about (20, 40, 196), within 10 of the expected colour.
    turned->setColor({128, 255, 200});
    render(root.get());
    EXPECT_TRUE(view().getRenderer()->getLastFrameStats().composited);
    // Clockwise: red from the top left to the top right, green down to the bottom right, and so on.
    const struct {
        Vec2 at;
        Color4B want;
        const char* why;
    } quarters[] = {
        {{88, 110}, {20, 40, 200, 255}, "blue at the top left"},
        {{112, 110}, {125, 40, 31, 255}, "red at the top right"},
        {{112, 90}, {20, 250, 31, 255}, "green at the bottom right"},
        {{88, 90}, {125, 250, 31, 255}, "yellow at the bottom left"},
    };
    for (const auto& q : quarters) EXPECT_TRUE(near(at(q.at.x, q.at.y), q.want, 10)) << q.why << ": " << describe(at(q.at.x, q.at.y));
}

TEST_F(SoftwareCompositorTest, AFrameWithAGradientIsLeftToSdlWhole) {
    Renderer& renderer = *view().getRenderer();
    renderer.setCompositor(Renderer::Compositor::Pixman);
    view().beginFrame();
    renderer.beginFrame(Color4B::BLACK);
    const engine::RenderVertex corners[3] = {
        {{10, 10}, Color4B(255, 0, 0, 255)}, {{200, 10}, Color4B(0, 0, 255, 255)}, {{10, 180}, Color4B(255, 0, 0, 255)}};
    // With no index list, the three vertices are taken in order as one triangle.
    renderer.drawTriangles(nullptr, corners, 3, nullptr, 0, engine::BlendMode::Normal);
    ASSERT_TRUE(renderer.readPixels(m_pixels, m_frameWidth, m_frameHeight));
    view().endFrame();
    // Our compositor was asked for above, so false means that the renderer itself handed the frame
    // to SDL.
    EXPECT_FALSE(renderer.getLastFrameStats().composited);
    // The first point lies close to a red corner. The second is 180 of the 190 units towards the
    // blue one, which makes it about 95 percent blue.
    const Rgba nearRed = at(15, 15), nearBlue = at(190, 12);
    EXPECT_GT(nearRed.r, 200) << describe(nearRed);
    EXPECT_GT(nearBlue.b, 200) << describe(nearBlue) << ": the colours run across the triangle";
}

TEST_F(SoftwareCompositorTest, ARedrawnImageIsDrawnAnew) {
    // A glyph page or any memory-made texture changes in place; the compositor reads the change.
    std::vector<uint8_t> red(16 * 16 * 4), green(16 * 16 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        // The vectors start out as zeros, so only the coloured channel and the alpha need setting.
        red[i] = 255, red[i + 3] = 255;
        green[i + 1] = 255, green[i + 3] = 255;
    }
    engine::RefPtr<engine::Texture> texture(engine::Texture::createFromRGBA(16, 16, red.data()));
    engine::RefPtr<engine::Node> root = engine::Node::create();
    Sprite* s = Sprite::createWithTexture(texture.get());
    s->setPosition({50, 50});
    root->addChild(s);
    // The first drawing matters: it gives the renderer a chance to keep the red pixels, which the
    // second one must then not reuse.
    render(root.get());
    EXPECT_TRUE(near(at(50, 50), {255, 0, 0, 255})) << describe(at(50, 50));
    SDL_Surface* pixels = texture->getPixels();
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 16; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels->pixels) + y * pixels->pitch, &green[static_cast<size_t>(y) * 64], 64);
    // Writing into the surface does not tell the texture anything by itself. This call announces
    // the change, and it must come after the copy and before the next drawing.
    texture->markDirty();
    render(root.get());
    EXPECT_TRUE(view().getRenderer()->getLastFrameStats().composited);
    EXPECT_TRUE(near(at(50, 50), {0, 255, 0, 255})) << describe(at(50, 50));
}

TEST_F(SoftwareCompositorTest, AFrameSplitIntoBandsIsTheFrameDrawnWhole) {
    // Everything that can straddle a band's edge: turned, scaled, faded and tinted sprites, solid
    // shapes, a fill, text, and a clipped panel whose clip spans several bands.
    writeSheet(m_dir);
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
    auto build = [](engine::Node* root) {
        root->addChild(engine::LayerColor::create(Color4B(20, 30, 60, 255)));
        for (int i = 0; i < 12; ++i) {
            // Twelve sprites step from (20, 8) to (229, 173), so they are spread over nearly the
            // full height and meet band edges wherever those fall.
            Sprite* s = sprite(root, {20.0f + 19 * i, 8.0f + 15 * i});
            s->setRotation(17.0f * i);
            s->setScale(1 + 0.3f * (i % 4));
            // Runs from 90 to 90 + 13 × 11 = 233, so it fits a byte and no sprite is fully opaque.
            s->setOpacity(static_cast<uint8_t>(90 + 13 * i));
            if (i % 3 == 0) s->setColor({255, 160, 90});
        }
        Sprite* framed = Sprite::createWithSpriteFrameName("red.png");
        framed->setPosition({200, 96});
        framed->setRotation(40);
        framed->setScale(4);
        root->addChild(framed);
        engine::DrawNode* shapes = engine::DrawNode::create();
        const Vec2 diamond[4] = {{40, 40}, {90, 96}, {40, 150}, {-10, 96}};
        shapes->drawSolidPolygon(diamond, 4, engine::Color4F(1, 0.5f, 0.2f, 0.7f));
        root->addChild(shapes);
        auto* panel = engine::ui::Layout::create();
        panel->setClippingEnabled(true);
        panel->setContentSize({90, 130});
        panel->setPosition({120, 20});
        auto* wide = engine::LayerColor::create(Color4B(200, 200, 220, 140), 300, 300);
        // Reaches from -60 to 240 in the panel's own units while the panel is 90 × 130, so the
        // fill is cut on all four sides and the clip decides what shows.
        wide->setPosition({-60, -60});
        panel->addChild(wide);
        engine::Label* label = engine::Label::createWithTTF("Zindle", engine::FontCache::defaultFontPath(), 30);
        label->setColor({255, 220, 0});
        label->setRotation(-70);
        label->setPosition({45, 65});
        panel->addChild(label);
        root->addChild(panel);
    };
    Renderer& renderer = *view().getRenderer();
    std::vector<uint8_t> frames[2];
    const int threads[2] = {1, 5};
    for (int i = 0; i < 2; ++i) {
        renderer.setCompositorThreads(threads[i]);
        engine::RefPtr<engine::Node> root = engine::Node::create();
        // The tree is built anew for each thread count, from fixed numbers, so both runs draw the
        // same input.
        build(root.get());
        render(root.get());
        EXPECT_TRUE(renderer.getLastFrameStats().composited) << threads[i] << " thread(s)";
        frames[i] = m_pixels;
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    // Starts past the last byte, so the first difference found always replaces it.
    size_t differing = 0, first = frames[0].size();
    for (size_t p = 0; p < frames[0].size(); ++p)
        if (frames[0][p] != frames[1][p]) {
            ++differing;
            first = std::min(first, p);
        }
    // There is no tolerance here, since one compositor drew both frames. The message turns a byte
    // offset into a place: with a width of 256, byte 10300 is pixel 2575, which is row 10, column
    // 15.
    EXPECT_EQ(differing, 0u) << "first at row " << first / 4 / static_cast<size_t>(m_frameWidth) << ", column "
                             << first / 4 % static_cast<size_t>(m_frameWidth);
}

TEST_F(SoftwareCompositorTest, WhatAnOpaqueCoverHidesIsNotDrawnAndWhatShowsIsKept) {
    // A red field with turned sprites on it, under a blue image scaled to cover the output (or not
    // quite: faded, with one clear pixel, clipped, over half the output).
    writePng(path("cover.png"), 64, 48, [](int, int) { return Color4B(30, 60, 220, 255); });
    writePng(path("holed.png"), 64, 48,
             [](int x, int y) { return x == 32 && y == 24 ? Color4B(0, 0, 0, 0) : Color4B(30, 60, 220, 255); });
    struct Case {
        const char* what;
        const char* image;
        // Lowered to 250 in one case. That is nearly opaque, yet what lies beneath must still be
        // drawn.
        uint8_t opacity;
        bool clipped;
        float height;  // of the cover, from the bottom
        // Whether the frame's statistics should report commands left out because the cover hides
        // them.
        bool hidden;
        // The clear pixel at (32, 24) from the top grows to columns 128 to 131 and y 92 to 95,
        // which is why that case probes (129, 95).
        Vec2 redAt;  // a point where the red must show, or (-1, -1)
    };
    const Case cases[] = {
        {"an opaque cover", "cover.png", 255, false, 192, true, {-1, -1}},
        {"a faded cover", "cover.png", 250, false, 192, false, {-1, -1}},
        {"a cover with a clear pixel", "holed.png", 255, false, 192, false, {129, 95}},
        {"a cover inside a smaller clip", "cover.png", 255, true, 192, false, {250, 180}},
        {"a cover over the lower half", "cover.png", 255, false, 96, false, {128, 150}},
    };
    Renderer& renderer = *view().getRenderer();
    renderer.setCompositor(Renderer::Compositor::Pixman);
    renderer.setCompositorThreads(3);
    for (const Case& c : cases) {
        engine::RefPtr<engine::Node> root = engine::Node::create();
        root->addChild(engine::LayerColor::create(Color4B(250, 0, 0, 255)));
        for (int i = 0; i < 4; ++i) sprite(root.get(), {40.0f + 50 * i, 100})->setRotation(30.0f * i);
        Sprite* cover = Sprite::create(c.image);
        cover->setAnchorPoint({0, 0});
        // The image is 64 × 48, so four times its width fills the 256 columns. A height of 192
        // gives a vertical scale of 4, and 96 gives 2, half the output.
        cover->setScale(4, c.height / 48);
        cover->setOpacity(c.opacity);
        if (c.clipped) {
            auto* panel = engine::ui::Layout::create();
            panel->setClippingEnabled(true);
            // The panel ends at (200, 150), so the cover inside it no longer reaches the whole
            // output and the point (250, 180) must keep its red.
            panel->setContentSize({200, 150});
            panel->addChild(cover);
            root->addChild(panel);
        } else {
            root->addChild(cover);
        }
        render(root.get());
        const engine::RenderStats stats = renderer.getLastFrameStats();
        EXPECT_TRUE(stats.composited) << c.what;
        // Checked in both directions: skipping must happen under the full opaque cover and must
        // not happen in the other cases.
        EXPECT_EQ(stats.hidden > 0, c.hidden) << c.what << ": " << stats.hidden << " command(s) hidden";
        const Rgba blue = at(20, 10);
        // An opaque cover must show its exact colour. The faded one may be up to 8 off, since some
        // of the red comes through.
        EXPECT_TRUE(near(blue, {30, 60, 220, 255}, c.opacity == 255 ? 0 : 8)) << c.what << ": " << describe(blue);
        if (c.opacity < 255) {
            // At opacity 250 the red channel is about 30 × 250 / 255 + 250 × 5 / 255 = 34. Leaving
            // out the field beneath would keep it at 30 or below.
            EXPECT_GT(blue.r, 30) << c.what << ": the red shows through the faded cover";
        }
        if (c.redAt.x >= 0) {
            // No tolerance: the red field is opaque, and nothing else covers these points.
            EXPECT_TRUE(near(at(c.redAt.x, c.redAt.y), {250, 0, 0, 255}, 0))
                << c.what << ": " << describe(at(c.redAt.x, c.redAt.y)) << " where the red shows";
        }
    }
}

}  // namespace
