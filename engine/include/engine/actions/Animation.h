// The data of a frame animation: sprite frames in order, a delay per frame and a loop count.
//
//   auto* walk = engine::Animation::create(frames, 1.0f / 12);
//   walk->setRestoreOriginalFrame(true);
//   sprite->runAction(engine::Animate::create(walk));
#pragma once

#include <engine/base/Ref.h>

#include <vector>

namespace engine {

class SpriteFrame;

// Shared by the Animate actions made from it; it holds its frames.
class Animation : public Ref {
    ENGINE_CREATABLE;

public:
    static Animation* create(const std::vector<SpriteFrame*>& frames = {}, float delayPerUnit = 0,
                             unsigned loops = 1);

    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return m_frames; }
    // Seconds each frame is shown; a negative delay counts as 0.
    void setDelayPerUnit(float seconds) { m_delayPerUnit = seconds > 0 ? seconds : 0; }
    float getDelayPerUnit() const { return m_delayPerUnit; }
    void setLoops(unsigned loops) { m_loops = loops; }
    unsigned getLoops() const { return m_loops; }
    // Whether the target shows its earlier frame again when the animation stops.
    void setRestoreOriginalFrame(bool restore) { m_restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return m_restoreOriginalFrame; }
    // Frames times delay times loops.
    float getDuration() const;
    Animation* clone() const;

private:
    Animation() = default;

    std::vector<RefPtr<SpriteFrame>> m_frames;
    float m_delayPerUnit = 0;
    unsigned m_loops = 1;
    bool m_restoreOriginalFrame = false;
};

}  // namespace engine
