/*
 * Defines the font files, font sizes and sheet paths of the account interface, and loads its two
 * sprite sheets in one start-up call. The sizes are plain variables, so text built before
 * initialize gets the portrait values.
 */
#include "cloud/ui/UIConfig.h"

#include "cloud/ui/AccountUiScale.h"

#include <engine/app/Director.h>
#include <engine/render/SpriteFrameCache.h>

namespace Medable {

UIConfig::ScreenOrientation UIConfig::ms_orientation = UIConfig::Portrait;

const char* const UIConfig::FontFace1 = "fonts/ma_MuseoSlab500.ttf";
const char* const UIConfig::FontFace2 = "fonts/ma_arial.ttf";
float UIConfig::FontSize1 = 16;
float UIConfig::FontSize2 = 18;
float UIConfig::FontSize3 = 20;
float UIConfig::FontSize4 = 22;
float UIConfig::FontSize5 = 24;
float UIConfig::FontSize6 = 26;
float UIConfig::FontSize7 = 28;

const char* const UIConfig::UiSheet = "medable/res/medable_ui.plist";
const char* const UIConfig::FlagsSheet = "medable/res/country_flags.plist";

void UIConfig::initialize(ScreenOrientation orientation) {
    ms_orientation = orientation;
    // Portrait needs no branch, as the initialisers above hold its sizes. A later call with
    // Portrait would not bring them back.
    if (orientation == Landscape) {
        FontSize1 = 22;
        FontSize2 = 24;
        FontSize3 = 26;
        FontSize4 = 30;
        FontSize5 = 32;
        FontSize6 = 34;
        FontSize7 = 36;
    }
    // Frame sizes are fixed when a sheet loads: these sheets are drawn for the account scale.
    auto* director = engine::Director::getInstance();
    // The factor belongs to the shared director, so it is put back once both sheets are loaded.
    const float saved = director->getContentScaleFactor();
    director->setContentScaleFactor(AccountUiScale::ACCOUNT_SCALE);
    auto& frames = engine::SpriteFrameCache::getInstance();
    frames.addSpriteFramesWithFile(UiSheet);
    frames.addSpriteFramesWithFile(FlagsSheet);
    director->setContentScaleFactor(saved);
}

}  // namespace Medable
