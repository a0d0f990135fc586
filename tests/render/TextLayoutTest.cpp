#include <engine/base/Ref.h>
#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>
#include <engine/render/TextLayout.h>

#include <gtest/gtest.h>

#include <functional>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Heap allocations on this thread while a test counts them.
namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (t_counting) ++t_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace render_test {
namespace {

using engine::TextHAlignment;
using engine::TextLayout;

class TextLayoutTest : public ::testing::Test {
protected:
    // The glyph pages go to the frame's autorelease pool; no frame runs here, so it is drained by hand.
    void TearDown() override { engine::AutoreleasePool::getInstance().clear(); }
    void SetUp() override {
        ASSERT_FALSE(engine::FontCache::defaultFontPath().empty()) << "the tests need DejaVu Sans";
        m_font = engine::FontCache::getInstance().get(engine::FontCache::defaultFontPath(), 18, false);
        ASSERT_TRUE(m_font);
    }

    static long allocationsOf(const std::function<void()>& work) {
        t_allocations = 0;
        t_counting = true;
        work();
        t_counting = false;
        return t_allocations;
    }

    std::shared_ptr<engine::Font> m_font;
};

TEST_F(TextLayoutTest, ALabelWhoseTextChangesTakesNoHeapMemoryOnceWarm) {
    // The download screen's labels: figures that change a few times a second, wrapped or not.
    for (float wrap : {0.0f, 60.0f}) {
        engine::RefPtr<engine::Label> label = engine::Label::createWithTTF("", engine::FontCache::defaultFontPath(), 18);
        label->setMaxLineWidth(wrap);
        // Warm: the longest text and a first figure (which brings every digit's glyph).
        label->setString("Downloading 100.0 MB of 100.0 MB\nat 10.0 MB/s");
        const std::vector<std::string> texts = {"12.5 MB of 50.0 MB\nat 3.9 MB/s", "37.1 MB of 50.0 MB\nat 4.6 MB/s",
                                                "48.8 MB", "", "Downloading 99.9 MB of 100.0 MB\nat 2.0 MB/s"};
        const int layoutsBefore = label->getLayoutCount();
        const long allocations = allocationsOf([&] {
            for (const std::string& text : texts) label->setString(text);
        });
        EXPECT_EQ(label->getLayoutCount() - layoutsBefore, static_cast<int>(texts.size())) << "wrap " << wrap;
        EXPECT_EQ(allocations, 0) << "wrap " << wrap;
        EXPECT_GT(label->getContentSize().width, 0) << "wrap " << wrap;
    }
}

TEST_F(TextLayoutTest, AReusedWorkspaceLaysTextOutAsAFreshOneDoes) {
    struct Case {
        const char* text;
        float wrap;
        TextHAlignment alignment;
    };
    const Case cases[] = {
        {"one line", 0, TextHAlignment::LEFT},
        {"two\nlines", 0, TextHAlignment::CENTER},
        {"words that wrap at the spaces between them", 90, TextHAlignment::RIGHT},
        {"Averyveryverylongwordbrokenwhereitfills", 70, TextHAlignment::LEFT},
        {"trailing spaces   \n\n  and blank lines", 80, TextHAlignment::CENTER},
        {"", 50, TextHAlignment::LEFT},
    };
    // The workspace and result first hold a long, many-line text, so stale lines or glyphs would show.
    TextLayout::Workspace work;
    TextLayout::Result reused;
    for (const Case& c : cases) {
        TextLayout::layout({{m_font, "A much longer text\nof several lines, wrapped and then some more", {}}}, 40,
                           TextHAlignment::RIGHT, reused, work);
        TextLayout::layout({{m_font, c.text, {}}}, c.wrap, c.alignment, reused, work);
        const TextLayout::Result fresh = TextLayout::layout({{m_font, c.text, {}}}, c.wrap, c.alignment);
        EXPECT_EQ(reused.lines, fresh.lines) << c.text;
        EXPECT_EQ(reused.size.width, fresh.size.width) << c.text;
        EXPECT_EQ(reused.size.height, fresh.size.height) << c.text;
        ASSERT_EQ(reused.glyphs.size(), fresh.glyphs.size()) << c.text;
        for (size_t i = 0; i < fresh.glyphs.size(); ++i) {
            EXPECT_EQ(reused.glyphs[i].box.origin.x, fresh.glyphs[i].box.origin.x) << c.text << " glyph " << i;
            EXPECT_EQ(reused.glyphs[i].box.origin.y, fresh.glyphs[i].box.origin.y) << c.text << " glyph " << i;
        }
    }
}

TEST_F(TextLayoutTest, WrappedLinesDropTheSpacesWhereTheyBreak) {
    // "aaa bbb ccc" at a width that holds one word: three lines, each as wide as its word alone.
    const float word = TextLayout::layout({{m_font, "aaa", {}}}, 0, TextHAlignment::LEFT).size.width;
    const TextLayout::Result wrapped =
        TextLayout::layout({{m_font, "aaa   bbb ccc", {}}}, word + 2, TextHAlignment::RIGHT);
    ASSERT_EQ(wrapped.lines, 3);
    ASSERT_EQ(wrapped.glyphs.size(), 9u);
    // Right-aligned, each line's last glyph ends at the same x: no space kept before the break.
    const float end0 = wrapped.glyphs[2].box.getMaxX(), end1 = wrapped.glyphs[5].box.getMaxX();
    EXPECT_NEAR(end0, end1, 1.0f);
    // Left-aligned, every line starts with its word, not with the spaces that were dropped.
    const TextLayout::Result left = TextLayout::layout({{m_font, "aaa   bbb ccc", {}}}, word + 2, TextHAlignment::LEFT);
    ASSERT_EQ(left.glyphs.size(), 9u);
    EXPECT_EQ(left.glyphs[3].box.getMinX(), left.glyphs[0].box.getMinX());
    EXPECT_EQ(left.glyphs[6].box.getMinX(), left.glyphs[0].box.getMinX());
}

}  // namespace
}  // namespace render_test
