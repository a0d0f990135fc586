/*
 * Checks how sprite sheets become named frames, how textures are keyed and shared, and when a
 * sheet's pixels are decoded and given back. A test loads a property list through the frame cache,
 * which reads frames against a texture registered in the texture cache; frames are then fetched by
 * name, and the last tests render them to see real pixels. The frame cache, texture cache,
 * director and autorelease pool are shared singletons, so the order of loading, removing and
 * clearing matters within a test. Failures are observed through returned counts, null pointers and
 * the fixture's captured log.
 */
#include "SheetFixture.h"

#include <chrono>
#include <functional>
#include <thread>

#include <engine/app/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>

using engine::SpriteFrameCache;
using engine::TextureCache;

namespace render_test {
namespace {

// The sheet's files are on disk before each test, but nothing is loaded, so a test chooses when to
// load and under which content scale.
class SpriteFrameCacheTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        writeSheet(m_dir);
    }
    void TearDown() override {
        // The scale lives in the director singleton. Resetting it here covers a test that ends
        // early after changing it; otherwise later tests would read their sheets in the wrong
        // point size.
        engine::Director::getInstance()->setContentScaleFactor(1);
        RenderTest::TearDown();
    }
    SpriteFrameCache& cache() { return SpriteFrameCache::getInstance(); }
};

TEST_F(SpriteFrameCacheTest, ReadsFramesWithTheirTrimRotationAndTexture) {
    // The result counts frames newly added by this call: red, quad, trim and white.
    EXPECT_EQ(cache().addSpriteFramesWithFile("sheet.plist"), 4);
    EXPECT_TRUE(cache().isSheetLoaded("sheet.plist"));
    EXPECT_NE(TextureCache::getInstance().getTextureForKey(path("sheet.png")), nullptr);

    engine::SpriteFrame* trim = cache().getSpriteFrameByName("trim.png");
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->getOriginalSize(), engine::Size(24, 16));
    EXPECT_EQ(trim->getTrimmedSize(), engine::Size(8, 8));
    // The origin is the trimmed image's bottom-left corner inside the untrimmed box. Centred, an 8
    // × 8 image in 24 × 16 would sit at (8, 4); (12, 2) is 4 to the right and 2 lower, so a lost
    // or sign-flipped offset shows up here.
    EXPECT_EQ(trim->getTrimmedOrigin(), engine::Vec2(12, 2));

    engine::SpriteFrame* quad = cache().getSpriteFrameByName("quad.png");
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(quad->isRotated());
    // The size is that of the upright image. In the texture the frame is turned and occupies 8 ×
    // 16 pixels, from (16, 0) to (24, 16).
    EXPECT_EQ(quad->getOriginalSize(), engine::Size(16, 8));
    // Bottom-left of the image is the stored top-left corner (16, 0) of 64 × 32.
    EXPECT_FLOAT_EQ(quad->getCornerUVs()[0], 16.0f / 64);
    // Corner UVs are pairs of u and v, so indices 0 and 1 are the first corner and 4 and 5 the
    // third.
    EXPECT_FLOAT_EQ(quad->getCornerUVs()[1], 0.0f);
    // Top-right of the image is the stored bottom-right corner (24, 16).
    EXPECT_FLOAT_EQ(quad->getCornerUVs()[4], 24.0f / 64);
    EXPECT_FLOAT_EQ(quad->getCornerUVs()[5], 16.0f / 32);

    // The alternative key spelling is read too.
    ASSERT_NE(cache().getSpriteFrameByName("white.png"), nullptr);
    EXPECT_EQ(cache().getSpriteFrameByName("white.png")->getOriginalSize(), engine::Size(8, 8));
    EXPECT_EQ(cache().getSpriteFrameByName("absent.png"), nullptr);

    EXPECT_EQ(cache().addSpriteFramesWithFile("sheet.plist"), 0) << "a second load adds nothing";
    // The repeated load neither duplicates nor replaces the four frames.
    EXPECT_EQ(cache().getFrameCount(), 4u);
}

TEST_F(SpriteFrameCacheTest, PointSizesUseTheContentScaleOfLoadTime) {
    engine::Director::getInstance()->setContentScaleFactor(2);
    cache().addSpriteFramesWithFile("sheet.plist", path("sheet.png"));
    // Restoring the scale before reading proves that the conversion happened at load time: if
    // sizes were converted on access, red.png would now report 16 × 16.
    engine::Director::getInstance()->setContentScaleFactor(1);
    engine::SpriteFrame* red = cache().getSpriteFrameByName("red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getOriginalSize(), engine::Size(8, 8)) << "16 pixels at 2 pixels per point";
    // Trim data is scaled along with sizes: (12, 2) in pixels becomes (6, 1) in points.
    EXPECT_EQ(cache().getSpriteFrameByName("trim.png")->getTrimmedOrigin(), engine::Vec2(6, 1));
}

TEST_F(SpriteFrameCacheTest, AFrameNameBelongsToTheFirstSheetThatAddedIt) {
    // A second sheet on the same texture names "red.png" as another rectangle.
    writeText("other.plist", sheetPlist("sheet.png", "{{0,0},{4,4}}"));
    // This sheet must be loaded first, because the first owner of a name decides which rectangle
    // it means: 16 × 16 here against 4 × 4 in the other sheet.
    cache().addSpriteFramesWithFile("sheet.plist");
    EXPECT_EQ(cache().addSpriteFramesWithFile("other.plist"), 0) << "every name was taken";
    EXPECT_EQ(cache().getSpriteFrameByName("red.png")->getTrimmedSize(), engine::Size(16, 16));

    // Removing the second sheet removes nothing: it owns no frame.
    cache().removeSpriteFramesFromFile("other.plist");
    EXPECT_NE(cache().getSpriteFrameByName("red.png"), nullptr);

    // Once the first sheet is gone, the second can take the name.
    cache().removeSpriteFramesFromFile("sheet.plist");
    EXPECT_EQ(cache().getSpriteFrameByName("red.png"), nullptr);
    // Having added nothing earlier does not stop the sheet from being read again now that all four
    // names are free.
    EXPECT_EQ(cache().addSpriteFramesWithFile("other.plist"), 4);
    EXPECT_EQ(cache().getSpriteFrameByName("red.png")->getTrimmedSize(), engine::Size(4, 4));

    // A frame removed by name and re-added by another sheet is not removed with the first.
    cache().removeSpriteFrameByName("quad.png");
    writeText("third.plist", sheetPlist("sheet.png"));
    // Three of the names still belong to other.plist, so quad.png is the one name this sheet can
    // take, and its ownership passes to third.plist.
    cache().addSpriteFramesWithFile("third.plist");
    // Removal goes by present owner, not by the names listed in the file. The file lists quad.png
    // too, yet that frame stays, while red.png goes.
    cache().removeSpriteFramesFromFile("other.plist");
    EXPECT_NE(cache().getSpriteFrameByName("quad.png"), nullptr);
    EXPECT_EQ(cache().getSpriteFrameByName("red.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, MalformedSheetsAddNothingAndSayWhy) {
    writePng(path("tiny.png"), 4, 4, [](int, int) { return kRed; });
    writeText("broken.png", "not an image at all");
    // One malformed sheet with its expected result. The frames field is 3 where a single rectangle
    // is bad, since the other three frames still load, and logFragment is a piece of the message
    // that must name the reason.
    struct Case {
        const char* why;
        std::string text;
        std::string texture;
        int frames;
        const char* logFragment;
    };
    const Case cases[] = {
        {"not XML", "garbage", "", 0, "is not a property list"},
        {"truncated", sheetPlist().substr(0, 300), "", 0, "is not a property list"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>", "", 0, "no \"frames\""},
        {"frames not a dictionary", "<plist><dict><key>frames</key><array/></dict></plist>", "", 0, "no \"frames\""},
        {"texture missing", sheetPlist("nowhere.png"), "", 0, "cannot be loaded"},
        {"texture not a PNG", sheetPlist("broken.png"), "", 0, "cannot be loaded"},
        // On a 4 × 4 texture, every frame but none fits: all are skipped with one line.
        {"rectangles outside the texture", sheetPlist("tiny.png"), "", 0, "4 malformed frame(s)"},
        {"one bad rectangle", sheetPlist("sheet.png", "{{0,0},{abc,16}}"), "", 3, "1 malformed frame(s) skipped, the first \"red.png\""},
        {"negative size", sheetPlist("sheet.png", "{{0,0},{-16,16}}"), "", 3, "malformed frame"},
        {"not finite", sheetPlist("sheet.png", "{{0,0},{inf,16}}"), "", 3, "malformed frame"},
    };
    for (const Case& c : cases) {
        // Names taken by an earlier case would otherwise block this one: after a case that adds
        // three frames, the next would add 0 instead of its expected 3.
        cache().removeAllSpriteFrames();
        // Several cases expect the same fragment, so a line left from an earlier case could make a
        // silent failure pass.
        m_log.clear();
        writeText("bad.plist", c.text);
        EXPECT_EQ(cache().addSpriteFramesWithFile("bad.plist", c.texture), c.frames) << c.why;
        EXPECT_TRUE(logged(c.logFragment)) << c.why << ": " << (m_log.empty() ? "no log" : m_log.front());
    }
    m_log.clear();
    EXPECT_EQ(cache().addSpriteFramesWithFile("missing.plist"), 0);
    EXPECT_TRUE(logged("not found"));
}

TEST_F(SpriteFrameCacheTest, TextureCacheKeysByResolvedPathAndRemovesByTheSameName) {
    auto& textures = TextureCache::getInstance();
    engine::Texture* byName = textures.addImage("sheet.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(textures.addImage(path("sheet.png")), byName) << "the absolute path is the same key";
    EXPECT_EQ(byName->getPixelsWide(), 64);
    // The reference must be taken before the removal below, since byName is a plain pointer and
    // keeps nothing alive.
    engine::RefPtr<engine::Texture> held = byName;
    textures.removeTextureForKey("sheet.png");
    EXPECT_EQ(textures.getTextureForKey(path("sheet.png")), nullptr);
    EXPECT_EQ(held->getPixelsHigh(), 32) << "a held texture outlives its cache entry";
    EXPECT_EQ(textures.addImage("nothing.png"), nullptr);
    EXPECT_TRUE(logged("\"nothing.png\" not found"));
}

TEST_F(SpriteFrameCacheTest, ASheetIsDecodedOnceOnAWorkerWhenAFrameIsFirstAskedForAndDrawsAsAnyOther) {
    // The counter covers the whole process, so the test compares against its starting value rather
    // than against zero.
    const uint64_t decodedBefore = engine::Texture::getDecodedInBackground();
    ASSERT_EQ(cache().addSpriteFramesWithFile("sheet.plist"), 4);
    engine::Texture* texture = TextureCache::getInstance().getTextureForKey(path("sheet.png"));
    ASSERT_NE(texture, nullptr);
    // Its size came from the file's header; the frames were read against it.
    EXPECT_EQ(texture->getPixelsWide(), 64);
    EXPECT_EQ(texture->getPixelsHigh(), 32);
    // The same file asked for again is the same texture, not a second decoding.
    EXPECT_EQ(TextureCache::getInstance().addImage("sheet.png"), texture);
    EXPECT_FALSE(texture->isDecoded()) << "no frame asked for yet: nothing decoded";
    EXPECT_EQ(texture->getHeldBytes(), 0u);
    // A frame asked for, nothing on this thread has asked for the pixels: a worker decodes them.
    ASSERT_NE(cache().getSpriteFrameByName("quad.png"), nullptr);
    // Decoding runs on another thread, so the test has to wait for it. The deadline turns a decode
    // that never finishes into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!texture->isDecoded() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(texture->isDecoded());
    EXPECT_EQ(engine::Texture::getDecodedInBackground(), decodedBefore + 1);
    engine::RefPtr<engine::Node> root = engine::Node::create();
    engine::Sprite* red = engine::Sprite::createWithSpriteFrameName("red.png");
    red->setPosition({40, 40});
    root->addChild(red);
    render(root.get());
    EXPECT_TRUE(near(at(40, 40), kRed)) << describe(at(40, 40));
    // Drawing uses the worker's pixels, so the counter has not moved again.
    EXPECT_EQ(engine::Texture::getDecodedInBackground(), decodedBefore + 1) << "decoded once";
}

TEST_F(SpriteFrameCacheTest, ASheetNothingShowsGivesItsPixelsBackAndDrawsAgainWhenAskedFor) {
    ASSERT_EQ(cache().addSpriteFramesWithFile("sheet.plist"), 4);
    engine::Texture* texture = TextureCache::getInstance().getTextureForKey(path("sheet.png"));
    ASSERT_NE(texture, nullptr);
    // Draws one sprite and returns its scene. A caller that drops the result lets go of the scene
    // at once; one that keeps it counts as a holder of the sheet.
    auto show = [&](const char* name) {
        engine::RefPtr<engine::Node> root = engine::Node::create();
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
        sprite->setPosition({40, 40});
        root->addChild(sprite);
        render(root.get());
        return root;
    };
    // One way of keeping a sheet in use. Returning the common base Ref lets a scene, a frame or a
    // texture be held by the same loop.
    struct Holder {
        const char* what;
        std::function<engine::RefPtr<engine::Ref>()> hold;
    };
    const Holder holders[] = {
        {"a sprite on the screen", [&] { return engine::RefPtr<engine::Ref>(show("red.png").get()); }},
        {"a frame kept for an animation", [&] { return engine::RefPtr<engine::Ref>(cache().getSpriteFrameByName("trim.png")); }},
        {"the upright copy of a turned frame",
         [&] { return engine::RefPtr<engine::Ref>(cache().getSpriteFrameByName("quad.png")->getUprightFrame()); }},
        {"the texture itself", [&] { return engine::RefPtr<engine::Ref>(texture); }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        show("red.png");
        // The pool may still have references to objects made while drawing. Without clearing it,
        // they would count as holders and blur what the case tests.
        engine::AutoreleasePool::getInstance().clear();
        ASSERT_GT(texture->getHeldBytes(), 0u);
        {
            engine::RefPtr<engine::Ref> held = h.hold();
            EXPECT_EQ(cache().releaseUnusedSheets(), 0) << "held: kept";
            EXPECT_GT(texture->getHeldBytes(), 0u);
        }
        // The block above has dropped the holder; clearing the pool drops what creating it left
        // behind, so the sheet is now truly unused.
        engine::AutoreleasePool::getInstance().clear();
        // The argument is a minimum idle time in seconds. The sheet was in use a moment ago, so
        // 3600 keeps it, while the call without an argument releases it.
        EXPECT_EQ(cache().releaseUnusedSheets(3600), 0) << "not yet unused for an hour";
        EXPECT_EQ(cache().releaseUnusedSheets(), 1) << "nothing holds it: given back";
        EXPECT_EQ(texture->getHeldBytes(), 0u);
        EXPECT_FALSE(texture->isDecoded());
    }
    // Asked for again, it is decoded again and draws as before.
    show("red.png");
    EXPECT_TRUE(near(at(40, 40), kRed)) << describe(at(40, 40));
}

TEST_F(SpriteFrameCacheTest, ASheetWhosePixelsFailToDecodeDrawsNothingAndSaysSoOnce) {
    // A PNG header with nothing sound after it: the frames are read, the pixels never come.
    std::string png = engine::FileUtils::getInstance().getStringFromFile(path("sheet.png"));
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Forty
    // bytes therefore keep the width and height but cut off the image data.
    writeText("cut.png", png.substr(0, 40));
    writeText("cut.plist", sheetPlist("cut.png"));
    ASSERT_EQ(cache().addSpriteFramesWithFile("cut.plist"), 4);
    engine::RefPtr<engine::Node> root = engine::Node::create();
    engine::Sprite* red = engine::Sprite::createWithSpriteFrameName("red.png");
    red->setPosition({40, 40});
    root->addChild(red);
    // Two renders are needed: the second would repeat the message if the failed decode were
    // reported per frame.
    for (int frame = 0; frame < 2; ++frame) {
        render(root.get(), kBlue);
        EXPECT_TRUE(near(at(40, 40), kBlue)) << describe(at(40, 40));
    }
    int said = 0;
    for (const std::string& line : m_log)
        if (line.find("cannot read image") != std::string::npos && line.find("cut.png") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace render_test
