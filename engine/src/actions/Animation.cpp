/*
 * Holds a list of frames with their timing; Animate plays it and takes its running time from
 * getDuration.
 */
#include <engine/actions/Animation.h>

#include <engine/render/SpriteFrame.h>

namespace engine {

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    auto* animation = engine::create<Animation>();
    for (SpriteFrame* frame : frames) {
        animation->addSpriteFrame(frame);
    }
    animation->setDelayPerUnit(delayPerUnit);
    animation->setLoops(loops);
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    // Nulls are left out, so they add no time.
    if (frame != nullptr) {
        m_frames.emplace_back(frame);
    }
}

float Animation::getDuration() const {
    // 6 frames at 0.1 with 2 loops last 1.2.
    return static_cast<float>(m_frames.size()) * m_delayPerUnit * static_cast<float>(m_loops);
}

Animation* Animation::clone() const {
    auto* copy = create({}, m_delayPerUnit, m_loops);
    // The copy gets its own list of the same frames.
    copy->m_frames = m_frames;
    copy->m_restoreOriginalFrame = m_restoreOriginalFrame;
    return copy;
}

}  // namespace engine
