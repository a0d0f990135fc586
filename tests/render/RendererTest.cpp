/*
 * Draws small node trees and raw quads through the renderer and compares what comes back: pixels,
 * frame statistics or both. Some tests hand a tree to render() and sample the result with at(),
 * whose y runs upward from the bottom. Others open the frame with view().beginFrame() and draw by
 * hand. Those read the pixels before endFrame() and the statistics after it. Buffers that are
 * indexed directly start at the top row, so their y runs the other way. The two tests with large
 * geometry make a 1024 × 768 view of their own and leave the fixture's view alone.
 */
#include "SheetFixture.h"

#include <engine/render/Renderer.h>
#include <engine/scene/Sprite.h>
#include <engine/render/Texture.h>
#include <engine/scene/LayerColor.h>

#include <limits>

using engine::Color4B;
using engine::Rect;
using engine::Renderer;
using engine::Vec2;

namespace render_test {
namespace {

class RendererTest : public RenderTest {};

TEST_F(RendererTest, AColouredLayerBlendsOverTheBackgroundInsideItsRectangle) {
    engine::RefPtr<engine::Node> root = engine::Node::create();
    engine::LayerColor* layer = engine::LayerColor::create({255, 0, 0, 128}, 100, 50);
    layer->setPosition(10, 20);
    root->addChild(layer);
    // The layer covers x 10 to 110 and y 20 to 70. Its alpha of 128 keeps 128/255 of the red and
    // leaves 127/255 of the blue background, so a pixel inside reads about (128, 0, 127).
    render(root, {0, 0, 255, 255});
    Rgba inside = at(60, 45);
    EXPECT_NEAR(inside.r, 128, 3);
    EXPECT_NEAR(inside.b, 127, 3);
    EXPECT_TRUE(near(at(5, 45), {0, 0, 255, 255})) << "left of the layer";
    EXPECT_TRUE(near(at(60, 75), {0, 0, 255, 255})) << "above the layer";
    EXPECT_TRUE(near(at(109, 21), {128, 0, 127, 255}, 4)) << "its top-right corner pixel";
}

TEST_F(RendererTest, TheDesignAreaMapsOntoItsViewportAndTheRestStaysBlack) {
    Renderer& renderer = *view().getRenderer();
    // A 512 × 768 design shown pillar-boxed in the middle 128 pixels of a 256 × 192 output.
    renderer.setViewport({512, 768}, {64, 0, 128, 192});
    // Design y runs up and pixel y runs down, so the design's bottom left lands at the viewport's
    // left edge and bottom row, (64, 192). The opposite corner lands at (64 + 128, 0). The scale
    // is 128 / 512 = 192 / 768 = 0.25 on both axes.
    EXPECT_EQ(renderer.designToPixels({0, 0}), Vec2(64, 192));
    EXPECT_EQ(renderer.designToPixels({512, 768}), Vec2(192, 0));
    EXPECT_EQ(renderer.getPixelScale(), Vec2(0.25f, 0.25f));

    engine::RefPtr<engine::Node> root = engine::Node::create();
    // At a scale of 0.25 the layer is 500 pixels wide and would run from column 64 to 564. The
    // right bar therefore stays black only if drawing is cut at the viewport's edge.
    root->addChild(engine::LayerColor::create({0, 255, 0, 255}, 2000, 2000));  // larger than the design
    view().beginFrame();
    // Clearing to white keeps the check on the bars honest: they must come out black, not in the
    // clear colour.
    renderer.beginFrame({255, 255, 255, 255});
    root->visit(renderer, engine::AffineTransform::IDENTITY, 0);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(renderer.readPixels(pixels, width, height));
    view().endFrame();
    ASSERT_EQ(width, kWidth);
    // Indexes the raw buffer with row 0 at the top and four bytes to a pixel. Alpha is set to 255
    // here, so only the colours are compared. The design fills columns 64 to 191, which is why 63
    // and 192 are the nearest bar pixels.
    auto pixel = [&](int x, int y) { return Rgba{pixels[(y * width + x) * 4], pixels[(y * width + x) * 4 + 1], pixels[(y * width + x) * 4 + 2], 255}; };
    EXPECT_TRUE(near(pixel(63, 100), Color4B::BLACK)) << "left bar";
    EXPECT_TRUE(near(pixel(192, 100), Color4B::BLACK)) << "right bar";
    EXPECT_TRUE(near(pixel(64, 100), {0, 255, 0, 255})) << "first column of the design";
    EXPECT_TRUE(near(pixel(191, 0), {0, 255, 0, 255})) << "last column, top row";
}

TEST_F(RendererTest, ClipRectanglesIntersectAndPopBack) {
    Renderer& renderer = *view().getRenderer();
    view().beginFrame();
    renderer.beginFrame(Color4B::BLACK);
    const engine::AffineTransform identity;
    renderer.pushClip(identity, Rect(20, 20, 100, 100));
    renderer.pushClip(engine::AffineTransform::translation(60, 60), Rect(0, 0, 100, 100));
    // The second clip is moved to (60, 60)–(160, 160) before it meets the first, (20, 20)–(120,
    // 120). What they share is (60, 60)–(120, 120), a square of 60.
    EXPECT_EQ(renderer.getClipRect(), Rect(60, 60, 60, 60));
    // This rectangle ends at 50, short of the clip's start at 60. The next one starts at 100 and
    // still overlaps it up to 120.
    EXPECT_FALSE(renderer.isVisible(Rect(0, 0, 50, 50)));
    EXPECT_TRUE(renderer.isVisible(Rect(100, 100, 50, 50)));
    renderer.drawSolidRect(identity, Rect(0, 0, 256, 192), {255, 0, 0, 255});
    renderer.popClip();
    // With the inner clip popped, half-opaque blue fills the whole outer clip. Over the red square
    // it gives (127, 0, 128), and over the black around it (0, 0, 128).
    renderer.drawSolidRect(identity, Rect(0, 0, 256, 192), {0, 0, 255, 128});
    renderer.popClip();
    renderer.pushClip(identity, Rect(200, 0, 10, 10));
    renderer.pushClip(identity, Rect(0, 100, 10, 10));  // no overlap: nothing may be drawn
    // The two clips lie apart, x 200 to 210 against 0 to 10. An empty intersection has to stay
    // distinct from having no clip at all, or the white rectangle below would cover the whole
    // output.
    EXPECT_EQ(renderer.getClipRect().size.width, 0);
    renderer.drawSolidRect(identity, Rect(0, 0, 256, 192), {255, 255, 255, 255});
    renderer.popClip();
    renderer.popClip();
    // Reading into the fixture's own buffer and sizes lets at() sample this hand-drawn frame just
    // as it samples one made by render().
    ASSERT_TRUE(renderer.readPixels(m_pixels, m_frameWidth, m_frameHeight));
    view().endFrame();
    EXPECT_TRUE(near(at(90, 90), {127, 0, 128, 255}, 4)) << "red under both clips, then half blue";
    EXPECT_TRUE(near(at(40, 40), {0, 0, 128, 255}, 4)) << "only the outer clip's blue";
    EXPECT_TRUE(near(at(130, 130), Color4B::BLACK)) << "outside both";
    EXPECT_TRUE(near(at(5, 105), Color4B::BLACK)) << "the empty intersection drew nothing";
    EXPECT_TRUE(near(at(205, 5), Color4B::BLACK)) << "the empty intersection drew nothing";
}

TEST_F(RendererTest, QuadsBatchByTextureAndBlend) {
    // No pixels are given, since this test looks at the counts and not at the picture.
    engine::RefPtr<engine::Texture> a = engine::Texture::createFromRGBA(4, 4, nullptr);
    engine::RefPtr<engine::Texture> b = engine::Texture::createFromRGBA(4, 4, nullptr);
    // A turned quad: upright ones are single copies on the software renderer, not batched.
    const Vec2 corners[4] = {{2, 0}, {6, 2}, {4, 6}, {0, 4}};
    // The corners go bottom left, bottom right, top right, top left. The image's first row is at v
    // = 0, so the two bottom corners take v = 1.
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    struct Case {
        const char* why;
        // The quads in drawing order, with a null texture for a solid one. The pointers are plain
        // ones, kept alive by the references a and b above.
        std::vector<std::pair<engine::Texture*, engine::BlendMode>> quads;
        // Quads are not reordered to save calls: a, b, a costs three even though the first and
        // last share a texture.
        int drawCalls;
    };
    const Case cases[] = {
        {"one texture", {{a, engine::BlendMode::Normal}, {a, engine::BlendMode::Normal}, {a, engine::BlendMode::Normal}}, 1},
        {"alternating textures", {{a, engine::BlendMode::Normal}, {b, engine::BlendMode::Normal}, {a, engine::BlendMode::Normal}}, 3},
        {"a blend change splits", {{a, engine::BlendMode::Normal}, {a, engine::BlendMode::Additive}}, 2},
        {"premultiplied draws as normal", {{a, engine::BlendMode::Normal}, {a, engine::BlendMode::Premultiplied}}, 1},
        {"solid then textured", {{nullptr, engine::BlendMode::Normal}, {a, engine::BlendMode::Normal}}, 2},
    };
    Renderer& renderer = *view().getRenderer();
    for (const Case& c : cases) {
        view().beginFrame();
        for (const auto& [texture, blend] : c.quads) renderer.drawQuad(texture, corners, uv, Color4B::WHITE, blend);
        view().endFrame();
        // The statistics describe the last finished frame, so they are read after endFrame(). Each
        // quad counts as two triangles however it was batched, so three quads give six.
        EXPECT_EQ(renderer.getLastFrameStats().drawCalls, c.drawCalls) << c.why;
        EXPECT_EQ(renderer.getLastFrameStats().triangles, static_cast<int>(c.quads.size()) * 2) << c.why;
    }
}

TEST_F(RendererTest, UprightCopiesAndSplitTrianglesDrawWhatTheGeometrySays) {
    // Left half red, right half blue; top rows green.
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &pixels[(y * 16 + x) * 4];
            // The top four rows add green to their half's colour, so the image's top left is
            // yellow (255, 255, 0) and its top right is cyan.
            p[0] = x < 8 ? 255 : 0, p[1] = y < 4 ? 255 : 0, p[2] = x < 8 ? 0 : 255, p[3] = 255;
        }
    engine::RefPtr<engine::Texture> texture = engine::Texture::createFromRGBA(16, 16, pixels.data());
    Renderer& renderer = *view().getRenderer();
    view().beginFrame();
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    // Here u runs from 1 to 0 over unturned corners. The probe at x 164 is 4 of 32 units in, so u
    // is 0.875, which is column 14 of 16 and blue.
    const float mirrored[8] = {1, 1, 0, 1, 0, 0, 1, 0};
    // Each quad is 32 units wide, twice the texture's size. The probe at (14, 40) is 4 units from
    // the left and 2 from the top, so it reads column 2, row 1, which is yellow.
    const Vec2 plain[4] = {{10, 10}, {42, 10}, {42, 42}, {10, 42}};
    const Vec2 flipped[4] = {{90, 10}, {58, 10}, {58, 42}, {90, 42}};  // mirrored by its corners
    // The first two corners carry v = 1 and sit at y 42, so the image's top row ends up at y 10.
    // The probe at y 12 reads yellow, and alpha 128 over black halves it to (128, 128, 0).
    const Vec2 upside[4] = {{110, 42}, {142, 42}, {142, 10}, {110, 10}};
    renderer.drawQuad(texture, plain, uv, Color4B::WHITE, engine::BlendMode::Normal);
    renderer.drawQuad(texture, flipped, uv, Color4B::WHITE, engine::BlendMode::Normal);
    renderer.drawQuad(texture, upside, uv, {255, 255, 255, 128}, engine::BlendMode::Normal);
    const Vec2 mirror[4] = {{160, 10}, {192, 10}, {192, 42}, {160, 42}};
    renderer.drawQuad(texture, mirror, mirrored, Color4B::WHITE, engine::BlendMode::Normal);
    ASSERT_TRUE(renderer.readPixels(m_pixels, m_frameWidth, m_frameHeight));
    view().endFrame();
    auto tinted = [](int r, int g, int b) { return Color4B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255); };
    struct Probe {
        const char* why;
        Vec2 at;
        Color4B expected;
    } probes[] = {
        {"plain: left is red", {14, 20}, tinted(255, 0, 0)},
        {"plain: right is blue", {38, 20}, tinted(0, 0, 255)},
        {"plain: top is green", {14, 40}, tinted(255, 255, 0)},
        {"mirrored corners: left is blue", {62, 20}, tinted(0, 0, 255)},
        {"mirrored corners: right is red", {86, 20}, tinted(255, 0, 0)},
        {"upside down: green at the bottom", {114, 12}, tinted(128, 128, 0)},
        {"mirrored texture coordinates: left is blue", {164, 20}, tinted(0, 0, 255)},
    };
    for (const Probe& p : probes) {
        Rgba got = at(p.at.x, p.at.y);
        EXPECT_TRUE(near(got, p.expected, 10)) << p.why << ": " << describe(got);
    }
}

TEST_F(RendererTest, LargeTurnedTexturesDrawInPieces) {
    // Textured triangles this large overflow SDL's software rasteriser unless split.
    auto large = engine::SdlView::create("large", 1024, 768, engine::SdlView::Mode::Offscreen);
    ASSERT_NE(large, nullptr);
    Renderer& renderer = *large->getRenderer();
    renderer.setViewport({1024, 768}, {0, 0, 1024, 768});
    // The temporary vector lives until the end of this statement, so its white pixels are valid
    // for the length of the call.
    engine::RefPtr<engine::Texture> big = engine::Texture::createFromRGBA(1000, 700, std::vector<uint8_t>(1000 * 700 * 4, 255).data());
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    // The 1000-pixel side turned by 5 degrees spans about (996, 87), and the 700-pixel side about
    // (-61, 697). Added to (20, 20), these give the other three corners.
    const Vec2 turned[4] = {{20, 20}, {1016, 107}, {955, 804}, {-41, 717}};  // 5 degrees
    large->beginFrame();
    renderer.drawQuad(big, turned, uv, {0, 255, 0, 255}, engine::BlendMode::Normal);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(renderer.readPixels(pixels, width, height));
    large->endFrame();
    // A quad drawn in one go counts two triangles, so a higher count shows that it was cut up. The
    // white texture is tinted green, hence full green and no red in the middle.
    EXPECT_GT(renderer.getLastFrameStats().triangles, 2) << "split";
    const uint8_t* middle = &pixels[(384 * static_cast<size_t>(width) + 512) * 4];
    EXPECT_EQ(middle[1], 255);
    EXPECT_EQ(middle[0], 0);
    const uint8_t* corner = &pixels[(767 * static_cast<size_t>(width) + 1023) * 4];  // bottom right, outside
    EXPECT_EQ(corner[1], 0);
}

TEST_F(RendererTest, TexturedTrianglesWithNoNumberOrFarOutCornersAreBoundedAndTheRestStillDraws) {
    auto large = engine::SdlView::create("large", 1024, 768, engine::SdlView::Mode::Offscreen);
    ASSERT_NE(large, nullptr);
    Renderer& renderer = *large->getRenderer();
    renderer.setViewport({1024, 768}, {0, 0, 1024, 768});
    engine::RefPtr<engine::Texture> big = engine::Texture::createFromRGBA(64, 64, std::vector<uint8_t>(64 * 64 * 4, 255).data());
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vec2 corners[4];
    };
    const Case cases[] = {
        {"a corner that is no number", {{0, 0}, {nan, 0}, {900, 700}, {0, 700}}},
        {"an infinite corner", {{0, 0}, {inf, 0}, {900, 700}, {0, 700}}},
        {"corners a billion pixels out", {{-1e9f, -1e9f}, {1e9f, -1e9f}, {1e9f, 1e9f}, {-1e9f, 1e9f}}},
        {"wholly far off the screen", {{1e7f, 1e7f}, {2e7f, 1e7f}, {2e7f, 2e7f}, {1e7f, 2e7f}}},
    };
    const Vec2 visible[4] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        large->beginFrame();
        // The difficult quad comes first, with the same texture and blend mode as the visible one,
        // so a failure that dropped the rest of the batch would lose the green quad too.
        renderer.drawQuad(big, c.corners, uv, {255, 0, 0, 255}, engine::BlendMode::Normal);
        renderer.drawQuad(big, visible, uv, {0, 255, 0, 255}, engine::BlendMode::Normal);
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(renderer.readPixels(pixels, width, height));
        large->endFrame();
        // The corners a billion pixels out span two billion pixels, so cutting them into small
        // pieces without a limit would give far more triangles than this.
        EXPECT_LT(renderer.getLastFrameStats().triangles, 100000) << "the halving is bounded";
        // Row 768 - 200 from the top is y 200 from the bottom, so this is the middle of the
        // visible quad. The green is opaque and drawn last, so it wins even where the first quad
        // reaches this point.
        const uint8_t* inside = &pixels[((768 - 200) * static_cast<size_t>(width) + 200) * 4];
        EXPECT_EQ(inside[1], 255) << "the next quad of the batch is drawn";
    }
}

TEST_F(RendererTest, ScreenshotsWriteTheFrameAsAnOpaquePng) {
    engine::RefPtr<engine::Node> root = engine::Node::create();
    engine::LayerColor* layer = engine::LayerColor::create({10, 200, 30, 255}, 50, 40);
    root->addChild(layer);
    // The clear colour has alpha 0, so the opaque pixels checked below must get their alpha from
    // the screenshot and not from the frame's background.
    render(root, {0, 0, 0, 0});
    ASSERT_TRUE(view().saveScreenshot(path("shot.png")));
    SDL_Surface* loaded = IMG_Load(path("shot.png").c_str());
    ASSERT_NE(loaded, nullptr);
    // In this format the bytes lie in memory as red, green, blue, alpha whatever the machine's
    // byte order, so index 1 is green and index 3 is alpha.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(rgba->w, kWidth);
    ASSERT_EQ(rgba->h, kHeight);
    auto pixel = [&](int x, int y) { return static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4; };
    const uint8_t* green = pixel(10, kHeight - 10);  // design (10, 10), counted from the top row
    EXPECT_EQ(green[1], 200);
    EXPECT_EQ(green[3], 255);
    const uint8_t* outside = pixel(100, 10);
    EXPECT_EQ(outside[1], 0);
    EXPECT_EQ(outside[3], 255) << "opaque even where nothing was drawn";
    SDL_FreeSurface(rgba);
    EXPECT_FALSE(view().saveScreenshot(path("no-such-dir/shot.png")));
    EXPECT_TRUE(logged("cannot write screenshot"));
}

TEST_F(RendererTest, BadImagesGiveNoTextureAndACachedOneSurvivesANewRenderer) {
    writeText("text.png", "this is not a PNG");
    writePng(path("empty.png"), 1, 1, [](int, int) { return kRed; });
    std::string truncated = engine::FileUtils::getInstance().getStringFromFile(path("empty.png"));
    // Despite its name, "empty.png" is a valid image of one red pixel. Half of its bytes make a
    // file that starts as a PNG and then breaks off.
    writeText("cut.png", truncated.substr(0, truncated.size() / 2));
    for (const char* name : {"text.png", "cut.png"}) {
        // Emptying the log first makes sure that the message found below was written for this file
        // and not for the one before.
        m_log.clear();
        EXPECT_EQ(engine::Texture::createFromFile(path(name)), nullptr) << name;
        EXPECT_TRUE(logged(name)) << name;
    }
    EXPECT_EQ(engine::Texture::createFromFile(""), nullptr);
    EXPECT_EQ(engine::Texture::createFromEncoded("abc", 3, "bytes"), nullptr);

    // Drawn on one renderer, then on a new one: the file is read again for the second.
    writeSheet(m_dir);
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
    engine::RefPtr<engine::Node> root = engine::Node::create();
    // writeSheet() writes no file called red.png; the name is that of a frame in the sheet. The
    // frame is 16 pixels square, so around (30, 30) it covers the probe at (32, 32).
    engine::Sprite* sprite = engine::Sprite::create("red.png");
    sprite->setPosition(30, 30);
    root->addChild(sprite);
    render(root);
    EXPECT_TRUE(near(at(32, 32), kRed));
    // Dropping the view takes its renderer with it, while the tree, the sprite and its texture
    // live on. The second render() must then draw the same texture on a renderer that has never
    // seen it.
    m_view.reset();
    render(root);
    EXPECT_TRUE(near(at(32, 32), kRed)) << "uploaded again to the new renderer";
}

}  // namespace
}  // namespace render_test
