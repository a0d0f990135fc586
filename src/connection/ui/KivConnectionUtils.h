// KivConnectionUtils: the colours, fonts, animations, clock and name shortening the sensor
// screens share (the wizard, its tiles, the sensor icon of the play and devices screens).
//
//   label->setColor(KivConnectionUtils::COLOR_KIV_DARK_BLUE);
//   sprite->runAction(KivConnectionUtils::getAnimation("KivOnAnimation/KivOn", 82));
//   nameLabel->setString(KivConnectionUtils::shortenKivName(name));
#pragma once

#include <engine/base/Types.h>

#include <cstdint>
#include <string>

namespace engine {
class Animate;
}

class KivConnectionUtils {
public:
    static constexpr engine::Color3B COLOR_KIV_BLUE{0, 163, 224};
    static constexpr engine::Color3B COLOR_KIV_DARK_BLUE{0, 87, 184};
    static constexpr engine::Color3B COLOR_KIV_GREY{69, 70, 74};
    static constexpr engine::Color3B COLOR_KIV_RED{209, 69, 63};
    static constexpr engine::Color3B COLOR_KIV_CANDY{239, 62, 86};
    static constexpr engine::Color3B COLOR_KIV_AMBER{244, 121, 32};
    static constexpr engine::Color3B COLOR_KIV_AQUA{0, 191, 179};
    static constexpr engine::Color3B COLOR_KIV_WINE{143, 16, 49};
    static constexpr engine::Color3B COLOR_KIV_LILAC{150, 120, 211};

    static const char* const FontRegular;
    static const char* const FontLight;

    // The tag of the animation actions, so a sprite's animation can be found and stopped.
    static constexpr int ANIMATION_TAG = 1000;

    // The frames "<name>0001.png" .. "<name>(frames-1).png", 0.05 s each, played once; the sprite
    // shows its own frame again at the end. Wrap it in a RepeatForever to loop.
    static engine::Animate* getAnimation(const std::string& name, int frames);
    // The frame "<name>0000.png": what a sprite shows before and after the animation.
    static std::string getFrameName(const std::string& name, int index);

    // The wall clock in ms, cut to 32 bits: differences are taken unsigned, so they survive the
    // wrap-around. Read through the engine's clock, which tests drive.
    static uint32_t getCurrentTimeMS();

    // A sensor name as the icon shows it: whole under 10 characters, else its first 9
    // characters and "...". Characters are UTF-8 code points, never cut in half.
    static std::string shortenKivName(const std::string& name);
    // The name a sensor is listed under: its own, or, when that could not be read, "Kiv" and the
    // last four digits of its id.
    static std::string shownKivName(int kivID, const std::string& name);

    // A light's level (0 dark .. 1 full) moved towards its target by at most `step`, and the
    // opacity that shows it: the sensor lights fade rather than blink.
    static float approachLevel(float level, float target, float step);
    static uint8_t levelOpacity(float level);
};
