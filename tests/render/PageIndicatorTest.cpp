#include <engine/render/SpriteFrame.h>
#include <engine/render/Texture.h>
#include <engine/ui/Layout.h>
#include <engine/ui/PageView.h>

#include "RenderFixture.h"

namespace render_test {
namespace {

using engine::Color4B;
using engine::ui::PageView;

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kBlack(0, 0, 0, 255);

// Three pages in a 240 × 120 view at the origin, with 10 × 10 white dots 10 apart: the row is
// centred at (120, 12), so the dots sit at x = 100, 120 and 140.
class PageIndicatorTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::vector<uint8_t> white(10 * 10 * 4, 255);
        engine::SpriteFrameCache::getInstance().addSpriteFrame(
            engine::SpriteFrame::createWithTexture(engine::Texture::createFromRGBA(10, 10, white.data()), 1.0f),
            "dot.png");
        m_root = engine::Node::create();
        pager = PageView::create();
        pager->setContentSize({240, 120});
        for (int i = 0; i < 3; ++i) pager->addPage(engine::ui::Layout::create());
        pager->setIndicatorEnabled(true);
        pager->setIndicatorIndexNodesTexture("dot.png", engine::ui::Widget::TextureResType::PLIST);
        pager->setIndicatorIndexNodesColor({0, 0, 255});
        pager->setIndicatorSelectedIndexColor({255, 0, 0});
        pager->setIndicatorIndexNodesScale(1);
        pager->setIndicatorSpaceBetweenIndexNodes(10);
        m_root->addChild(pager);
    }

    // The colours at the three dots and in the gap between the first two, after a frame's update.
    std::vector<std::string> dots() {
        pager->update(0);
        render(m_root);
        std::vector<std::string> out;
        for (float x : {100.0f, 110.0f, 120.0f, 140.0f}) {
            const Rgba c = at(x, 12);
            out.push_back(near(c, kRed) ? "red" : near(c, kBlue) ? "blue" : near(c, kBlack) ? "none" : describe(c));
        }
        return out;
    }

    engine::RefPtr<engine::Node> m_root;
    PageView* pager = nullptr;
};

TEST_F(PageIndicatorTest, OneDotPerPageAndTheCurrentOneInTheSelectedColour) {
    using Row = std::vector<std::string>;
    EXPECT_EQ(dots(), (Row{"red", "none", "blue", "blue"})) << "the first page is current at the start";
    pager->setCurrentPageIndex(1);
    EXPECT_EQ(dots(), (Row{"blue", "none", "red", "blue"})) << "a jump moves the selection";
    pager->scrollToPage(2);
    EXPECT_EQ(dots(), (Row{"blue", "none", "blue", "red"})) << "a scroll moves it as the page changes";
    pager->removePageAtIndex(0);
    // Two dots now, centred: x = 110 and 130; the current page (the old third) is the second.
    pager->update(0);
    render(m_root);
    EXPECT_TRUE(near(at(110, 12), kBlue)) << describe(at(110, 12));
    EXPECT_TRUE(near(at(130, 12), kRed)) << describe(at(130, 12));
    EXPECT_TRUE(near(at(150, 12), kBlack)) << "the third dot went with its page";
    pager->setIndicatorEnabled(false);
    EXPECT_EQ(dots(), (Row{"none", "none", "none", "none"}));
}

}  // namespace
}  // namespace render_test
