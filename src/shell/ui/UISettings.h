// UISettings: the game's font files and the shared tint of its grey solid buttons.
//
//   auto* label = engine::Label::createWithTTF(text, UISettings::FontHNLt, 36);
#pragma once

#include <engine/base/Types.h>

class UISettings {
public:
    static const char* const FontHNLt;
    static const char* const FontHNThn;
    static const char* const FontHNMed;
    // The grey solid buttons of the statistics and results scenes.
    static constexpr engine::Color3B COL_SOLID_BUTTON_GREY{178, 178, 178};
};
