/*
 * Turns sensor names, times and light levels into what the sensor screens draw. These functions
 * keep no light state: the caller stores its level, moves it with approachLevel on each frame and
 * passes the result to levelOpacity.
 */
#include "connection/ui/KivConnectionUtils.h"

#include <engine/actions/Animate.h>
#include <engine/actions/Animation.h>
#include <engine/base/Clock.h>
#include <engine/render/SpriteFrameCache.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

const char* const KivConnectionUtils::FontRegular = "kivConnection/fonts/Calibre-Regular.ttf";
const char* const KivConnectionUtils::FontLight = "kivConnection/fonts/Calibre-Light.ttf";

engine::Animate* KivConnectionUtils::getAnimation(const std::string& name, int frames)
{
    std::vector<engine::SpriteFrame*> sequence;
    auto& cache = engine::SpriteFrameCache::getInstance();
    for (int index = 1; index < frames; ++index) {
        // A frame missing from the cache is skipped, so the frames must be loaded first; 82 looks
        // up 0001 to 0081, at most 4.05 s.
        if (engine::SpriteFrame* frame = cache.getSpriteFrameByName(getFrameName(name, index))) {
            sequence.push_back(frame);
        }
    }
    auto* animation = engine::Animation::create(sequence, 0.05f);
    animation->setRestoreOriginalFrame(true);
    auto* animate = engine::Animate::create(animation);
    animate->setTag(ANIMATION_TAG);
    return animate;
}

std::string KivConnectionUtils::getFrameName(const std::string& name, int index)
{
    char frameName[256];
    std::snprintf(frameName, sizeof frameName, "%s%04d.png", name.c_str(), index);
    return frameName;
}

uint32_t KivConnectionUtils::getCurrentTimeMS()
{
    return static_cast<uint32_t>(engine::Clock::nowMs());
}

std::string KivConnectionUtils::shownKivName(int kivID, const std::string& name)
{
    if (!name.empty()) {
        return name;
    }
    // The sign goes before the cut: -12345678 gives "Kiv 5678", and 42 stays "Kiv 42".
    const std::string digits = std::to_string(kivID < 0 ? -kivID : kivID);
    return "Kiv " + digits.substr(digits.size() > 4 ? digits.size() - 4 : 0);
}

std::string KivConnectionUtils::shortenKivName(const std::string& name)
{
    constexpr size_t SHOWN_WHOLE_BELOW = 10;
    constexpr size_t KEPT = 9;
    size_t characters = 0;
    size_t cut = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte belongs to the character before it
        }
        // The cut falls where the tenth character starts, so "Abcdefghij" becomes "Abcdefghi..."
        // while nine characters stay whole.
        if (characters == KEPT) {
            cut = i;
        }
        ++characters;
    }
    if (characters < SHOWN_WHOLE_BELOW) {
        return name;
    }
    return name.substr(0, cut) + "...";
}

float KivConnectionUtils::approachLevel(float level, float target, float step)
{
    // Landing on a target within one step keeps the level from swinging around it: 0.95 towards 1
    // by 0.1 gives 1.
    if (std::abs(target - level) <= step) {
        return target;
    }
    return level + (target > level ? step : -step);
}

uint8_t KivConnectionUtils::levelOpacity(float level)
{
    // The clamp keeps the cast within a byte, and the added 0.5 rounds: level 0.5 gives 128.
    return static_cast<uint8_t>(std::clamp(level, 0.0f, 1.0f) * 255.0f + 0.5f);
}
