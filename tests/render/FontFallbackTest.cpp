/*
 * Checks that text in scripts the Latin face lacks is drawn with real glyphs from fallback fonts.
 * The tests lay out text, read the glyph bitmaps back from their texture pages with `bitmapOf`,
 * and compare them with the face's missing-glyph box or with glyphs drawn another way. A face
 * opened without fallback serves as the control: it must draw boxes for the sample rows, and Latin
 * text must look the same with and without fallback. Labels, edit boxes and right-to-left order
 * are covered as well.
 */
#include "RenderFixture.h"

#include <engine/render/Font.h>
#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>
#include <engine/ui/EditBox.h>

#include <SDL_ttf.h>
#include <unistd.h>

namespace render_test {
namespace {

using engine::Label;
using engine::TextHAlignment;
using engine::TextLayout;

// The game's text face: Latin only, no Hebrew, Arabic, CJK or emoji.
constexpr const char* kLatinFace = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr float kSize = 24;
const engine::Color4B kBackground{20, 30, 60, 255};

// A glyph's bitmap read back from its page: its alpha, row by row.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
    // Position on the page and colour take no part, so the same glyph matches even when it is
    // stored on different pages.
    bool operator==(const Bitmap& other) const {
        return width == other.width && height == other.height && alpha == other.alpha;
    }
};

// `uv` holds left, top, right and bottom as fractions of the page. On a page 512 wide, 0.125 to
// 0.1875 becomes pixels 64 to 96, a width of 32. Rounding avoids losing a pixel when a product
// falls just below a whole number. A page that is null or has no pixels gives an empty bitmap,
// which callers must tell apart from a real glyph.
Bitmap bitmapOf(engine::Texture* page, const float uv[4]) {
    Bitmap out;
    SDL_Surface* pixels = page ? page->getPixels() : nullptr;
    if (!pixels) return out;
    const int x0 = static_cast<int>(std::lround(uv[0] * page->getPixelsWide()));
    const int y0 = static_cast<int>(std::lround(uv[1] * page->getPixelsHigh()));
    out.width = static_cast<int>(std::lround(uv[2] * page->getPixelsWide())) - x0;
    out.height = static_cast<int>(std::lround(uv[3] * page->getPixelsHigh())) - y0;
    for (int y = y0; y < y0 + out.height; ++y)
        for (int x = x0; x < x0 + out.width; ++x)
            out.alpha.push_back(static_cast<const uint8_t*>(pixels->pixels)[y * pixels->pitch + x * 4 + 3]);
    return out;
}

// The face's own box for a character it has no glyph for, drawn straight from the face.
Bitmap missingGlyphBox(const std::shared_ptr<engine::Font>& font) {
    engine::Font::Glyph box = font->getGlyph(0xFFFF);  // a noncharacter: no face has it
    const float uv[4] = {box.u0, box.v0, box.u1, box.v1};
    return bitmapOf(box.page, uv);
}

// Counts the characters that should leave a glyph. Spaces, the zero-width joiner (U+200D) and the
// emoji variation selector (U+FE0F) are skipped, so the emoji row counts 3 although it decodes to
// six code points.
size_t inkedCodepoints(const std::string& text) {
    size_t n = 0;
    for (uint32_t c : TextLayout::decodeUtf8(text))
        if (c != ' ' && c != 0x200D && c != 0xFE0F) ++n;
    return n;
}

struct Row {
    const char* script;
    const char* text;
};
// `expectRealGlyphs` wants one glyph for each inked code point, so a row must not contain
// sequences that merge. Lam followed by alef, for example, becomes a single ligature and would
// break the count.
const Row kRows[] = {
    {"Hebrew", "שלום עולם"},
    {"Arabic", "مرحبا بالعالم"},
    {"CJK", "你好世界"},
    {"emoji", "😀 🌿 ❤️"},
    {"Latin beside Hebrew and emoji", "Note: שלום 🌿"},
};

class FontFallbackTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_EQ(access(kLatinFace, R_OK), 0) << "the tests need Liberation Sans";
        // Emptied before the lookup below, so that "Latin.ttf" is loaded anew and not answered
        // from an earlier entry. The copy and the search path must also be in place before that
        // lookup.
        engine::FontCache::getInstance().clear();
        engine::FileUtils::getInstance().createDirectory(path("fonts"));
        std::filesystem::copy_file(kLatinFace, path("fonts/Latin.ttf"));
        engine::FileUtils::getInstance().setSearchPaths({"fonts"});
        m_font = engine::FontCache::getInstance().get("Latin.ttf", kSize);
        ASSERT_TRUE(m_font);
        // The reference for "not really drawn". It must have a size, since an empty reference
        // would make the comparisons against it meaningless.
        m_box = missingGlyphBox(m_font);
        ASSERT_GT(m_box.width, 0) << "the face draws a box for what it lacks";
    }

    // Every glyph laid out is drawn with ink and none of them is the face's box.
    void expectRealGlyphs(const TextLayout::Result& layout, const std::string& text, const char* where) {
        EXPECT_EQ(layout.glyphs.size(), inkedCodepoints(text)) << where << ": every character is drawn";
        for (size_t i = 0; i < layout.glyphs.size(); ++i) {
            const Bitmap drawn = bitmapOf(layout.glyphs[i].page, layout.glyphs[i].uv);
            // An empty bitmap also differs from the box, so without this check a glyph that was
            // never drawn would pass the next one.
            EXPECT_GT(drawn.width, 0) << where << ": glyph " << i;
            EXPECT_FALSE(drawn == m_box) << where << ": glyph " << i << " is the missing-glyph box";
            // On the line's baseline, not hanging above or below it.
            const engine::Rect& at = layout.glyphs[i].box;
            // Boxes are measured from the layout's edge. A quarter of a line is allowed on both
            // sides because fallback faces may reach a little higher or lower than the Latin one.
            const float slack = 0.25f * m_font->getLineHeight();
            EXPECT_GE(at.getMinY(), -slack) << where << ": glyph " << i;
            EXPECT_LE(at.getMaxY(), layout.size.height + slack) << where << ": glyph " << i;
        }
    }

    // The same face opened without any fallback, as fonts were before.
    static std::shared_ptr<engine::Font> faceAlone() {
        // Points are 1/72 inch, so 96 points at 18 dpi come to 96 * 18 / 72 = 24 pixels, which is
        // kSize.
        TTF_Font* face = TTF_OpenFontDPI(kLatinFace, static_cast<int>(kSize * 4), 18, 18);
        return face ? std::make_shared<engine::Font>(face, kLatinFace, kSize, false) : nullptr;
    }

    std::shared_ptr<engine::Font> m_font;
    Bitmap m_box;
};

TEST_F(FontFallbackTest, TheLatinFaceAloneDrawsBoxesForTheRows) {
    // Without a fallback the face draws its box: the rows below do test the fallback.
    std::shared_ptr<engine::Font> shared = faceAlone();
    ASSERT_TRUE(shared);
    const Bitmap box = missingGlyphBox(shared);
    for (const Row& row : kRows) {
        TextLayout::Result layout = TextLayout::layout({{shared, row.text, engine::Color4B::WHITE}}, 0,
                                                       TextHAlignment::LEFT);
        int boxes = 0;
        for (const auto& g : layout.glyphs) boxes += bitmapOf(g.page, g.uv) == box;
        // One box is enough, since a mixed row also holds Latin letters that the face does have.
        EXPECT_GT(boxes, 0) << row.script;
    }
}

TEST_F(FontFallbackTest, LabelsDrawEveryScriptWithRealGlyphs) {
    auto root = engine::Node::create();
    for (const Row& row : kRows) {
        root->removeAllChildren();
        Label* label = Label::createWithTTF(row.text, "Latin.ttf", kSize);
        label->setAnchorPoint({0, 0});
        label->setPosition(10, 80);
        root->addChild(label);
        expectRealGlyphs(label->getLayout(), row.text, row.script);
        // And the glyphs reach the screen, inside the label's line.
        render(root, kBackground);
        // The root sits at the origin, so the label's box in its parent's space is also its place
        // on screen.
        const engine::Rect box = label->getBoundingBox();
        EXPECT_GT(inkCount(box, kBackground), 20) << row.script;
        // Leaves room for a taller fallback face but catches a label that grows far beyond one
        // line.
        EXPECT_LE(label->getContentSize().height, 2.5f * m_font->getLineHeight()) << row.script;
    }
}

TEST_F(FontFallbackTest, LatinTextIsDrawnFromItsOwnFaceAsBefore) {
    const std::string latin = "Zindle: relax, breathe & glow 0123456789";
    std::shared_ptr<engine::Font> shared = faceAlone();
    ASSERT_TRUE(shared);
    TextLayout::Result before = TextLayout::layout({{shared, latin, engine::Color4B::WHITE}}, 0, TextHAlignment::LEFT);
    Label* label = Label::createWithTTF(latin, "Latin.ttf", kSize);
    auto root = engine::Node::create();
    root->addChild(label);
    const TextLayout::Result& now = label->getLayout();
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(now.glyphs.size(), before.glyphs.size());
    EXPECT_EQ(now.size, before.size);
    for (size_t i = 0; i < now.glyphs.size(); ++i) {
        EXPECT_EQ(now.glyphs[i].box, before.glyphs[i].box) << "glyph " << i;
        EXPECT_TRUE(bitmapOf(now.glyphs[i].page, now.glyphs[i].uv) == bitmapOf(before.glyphs[i].page, before.glyphs[i].uv))
            << "glyph " << i;
    }
}

TEST_F(FontFallbackTest, EditBoxesShowWhatIsTypedInEveryScript) {
    auto root = engine::Node::create();
    engine::ui::EditBox* box = engine::ui::EditBox::create({230, 60}, "");
    box->setFont("Latin.ttf", static_cast<int>(kSize));
    root->addChild(box);
    for (const Row& row : kRows) {
        box->setText(row.text);
        const Label* shown = nullptr;
        // A std::function, because the lambda calls itself by name to walk the box's whole
        // subtree. Matching on the text separates the label that shows the input from others the
        // box may contain.
        std::function<void(engine::Node*)> find = [&](engine::Node* node) {
            auto* label = dynamic_cast<const Label*>(node);
            if (label && label->getString() == row.text) shown = label;
            for (engine::Node* child : node->getChildren()) find(child);
        };
        find(box);
        ASSERT_NE(shown, nullptr) << row.script << ": the box shows its text in a label";
        // The label keeps the Latin font even for other scripts, so the foreign glyphs must come
        // from that font's fallback.
        EXPECT_EQ(shown->getFont()->getPath(), m_font->getPath()) << row.script;
        expectRealGlyphs(shown->getLayout(), row.text, row.script);
    }
}

TEST_F(FontFallbackTest, RightToLeftTextIsShownInReadingOrderAndArabicJoins) {
    auto glyphsOf = [&](const std::string& text) {
        std::vector<Bitmap> out;
        for (const auto& g : TextLayout::layout({{m_font, text, engine::Color4B::WHITE}}, 0, TextHAlignment::LEFT).glyphs)
            out.push_back(bitmapOf(g.page, g.uv));
        return out;
    };
    struct Case {
        const char* why;
        const char* text;
        std::vector<const char*> leftToRight;  // each glyph on screen from the left, drawn alone
    };
    // The texts are stored in reading order and the expected glyphs in screen order. In "(א]" the
    // first bracket ends up on the right and is mirrored to ")", and the last appears on the left
    // as "[". Spaces yield no glyph, so "ab אב" gives four. A lone Arabic letter would take its
    // isolated shape, so joined shapes are named by their presentation forms: U+FE90 is final beh,
    // U+FE91 initial beh.
    const Case cases[] = {
        {"Hebrew reads from the right", "אבג", {"ג", "ב", "א"}},
        {"Hebrew inside a Latin sentence", "ab אב", {"a", "b", "ב", "א"}},
        {"Latin inside a Hebrew sentence", "אב ab", {"a", "b", "ב", "א"}},
        {"brackets mirror in a right-to-left run", "(א]", {"[", "א", ")"}},
        {"Arabic letters join: final beh, initial beh", "بب", {"\uFE90", "\uFE91"}},
        {"lam and alef make one ligature", "لا", {"\uFEFB"}},
        {"Latin stays as typed", "abc", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        const std::vector<Bitmap> got = glyphsOf(c.text);
        EXPECT_EQ(got.size(), c.leftToRight.size()) << c.why;
        // Bounded by the shorter list, so a wrong glyph count is reported above without reading
        // past the end here.
        for (size_t i = 0; i < std::min(got.size(), c.leftToRight.size()); ++i) {
            const std::vector<Bitmap> alone = glyphsOf(c.leftToRight[i]);
            ASSERT_EQ(alone.size(), 1u) << c.why;
            EXPECT_TRUE(got[i] == alone[0]) << c.why << ": glyph " << i << " should be " << c.leftToRight[i];
        }
    }
}

}  // namespace
}  // namespace render_test
