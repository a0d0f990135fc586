/*
 * Checks the layout constants for landscape and that the account's sprite sheets are loaded at a
 * scale of their own, without changing the content scale of the game around them.
 */
#include "AccountUiStage.h"

#include "cloud/ui/UIConfig.h"

#include <engine/render/SpriteFrame.h>
#include <engine/render/SpriteFrameCache.h>

namespace {

class UIConfigTest : public AccountUiStage {};

TEST_F(UIConfigTest, LandscapeSizesAndSheetsLoadedAtTheAccountScale) {
    EXPECT_EQ(Medable::UIConfig::ms_orientation, Medable::UIConfig::Landscape);
    // Listed in the same order as the expected values, which are compared by index; the index is
    // printed when one differs.
    const float sizes[] = {Medable::UIConfig::FontSize1, Medable::UIConfig::FontSize2, Medable::UIConfig::FontSize3,
                           Medable::UIConfig::FontSize4, Medable::UIConfig::FontSize5, Medable::UIConfig::FontSize6,
                           Medable::UIConfig::FontSize7};
    const float expected[] = {22, 24, 26, 30, 32, 34, 36};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(sizes[i], expected[i]) << i;

    // Frames are found by name in the shared cache, so a missing one means its sheet was not
    // loaded.
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName("ma_busy_indicator.png");
    ASSERT_NE(frame, nullptr);
    // Two image pixels per point.
    EXPECT_FLOAT_EQ(frame->getOriginalSize().width * 2, frame->getRectInPixels().size.width);
    EXPECT_NE(engine::SpriteFrameCache::getInstance().getSpriteFrameByName("ma_white_bk.png"), nullptr);
    // The game's factor is left as it was.
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
}

}  // namespace
