// UIConfig: the fonts, font sizes and colours of the account interface, and the loading of its sheets.
//
//   Medable::UIConfig::initialize(Medable::UIConfig::Landscape);   // once, at start-up
//   label->setTextColor(Medable::UIConfig::ColorModalText);
#pragma once

#include <engine/base/Types.h>

namespace Medable {

class UIConfig {
public:
    enum ScreenOrientation { Landscape = 0, Portrait = 1 };

    // Stores the orientation (Landscape also enlarges the seven font sizes) and loads the account
    // sheets at the account interface's scale, leaving the factor as it found it.
    static void initialize(ScreenOrientation orientation);

    static ScreenOrientation ms_orientation;

    // Titles, messages and button captions; text typed into fields.
    static const char* const FontFace1;
    static const char* const FontFace2;
    static float FontSize1;
    static float FontSize2;
    static float FontSize3;
    static float FontSize4;
    // Box messages, box buttons and text fields.
    static float FontSize5;
    static float FontSize6;
    static float FontSize7;

    static constexpr engine::Color3B ColorBlue{0, 170, 231};
    static constexpr engine::Color3B ColorGreen{108, 192, 74};
    static constexpr engine::Color3B ColorAmber{255, 184, 25};
    static constexpr engine::Color3B ColorCandy{239, 65, 35};
    static constexpr engine::Color3B ColorLilac{150, 120, 211};
    static constexpr engine::Color4B ColorSceneBk{236, 231, 231, 255};
    static constexpr engine::Color4B ColorNormalText{135, 124, 123, 255};
    static constexpr engine::Color4B ColorCharcoal{92, 78, 76, 255};
    static constexpr engine::Color3B ColorModalOverlay{20, 20, 20};
    static constexpr engine::Color4B ColorModalText{110, 110, 110, 255};
    static constexpr engine::Color3B ColorModalTextLighter{160, 160, 160};
    static constexpr engine::Color3B ColorModalTextDisabled{200, 200, 200};
    static constexpr engine::Color4B ColorEditBoxPlaceholderText{180, 180, 180, 255};

    // The account interface's atlases, added to the sprite-frame cache by initialize.
    static const char* const UiSheet;
    static const char* const FlagsSheet;
};

}  // namespace Medable
