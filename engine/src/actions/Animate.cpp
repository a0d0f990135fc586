/*
 * Shows the frames of an Animation on a node over time. update maps t to a frame index and touches
 * the node when that index changes. If the animation asks for it, the start saves the node's own
 * frame and stop puts it back.
 */
#include <engine/actions/Animate.h>

#include <engine/render/SpriteFrame.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>

namespace engine {

Animate::Animate(Animation* animation) : ActionInterval(animation->getDuration()), m_animation(animation) {}

Animate* Animate::create(Animation* animation) {
    if (animation == nullptr) {
        return nullptr;
    }
    return engine::create<Animate>(animation);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_originalFrame = m_animation->getRestoreOriginalFrame() ? target->getDisplayFrame() : nullptr;
    // No frame has index -1, so the first update with frames sets one.
    m_shownIndex = -1;
}

void Animate::stop() {
    // This must come before the base stop, which clears m_target; a repeated stop then restores
    // nothing.
    if (m_target != nullptr && m_animation->getRestoreOriginalFrame()) {
        m_target->setDisplayFrame(m_originalFrame);
    }
    m_originalFrame = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    const auto& frames = m_animation->getFrames();
    if (frames.empty() || m_target == nullptr) {
        return;
    }
    const auto count = static_cast<long>(frames.size());
    const long loops = std::max(1L, static_cast<long>(m_animation->getLoops()));
    // The last frame stays once the time is up; before that, the frame whose slot covers t.
    long index = count - 1;
    if (t < 1) {
        // Four frames and two loops make 8 slots: t 0.6 gives 4.8, so slot 4, which is frame 0 of
        // the second loop.
        const auto slot = static_cast<long>(std::floor(static_cast<double>(t) * static_cast<double>(count * loops)));
        index = std::min(slot, count * loops - 1) % count;
    }
    if (index != m_shownIndex) {
        m_shownIndex = index;
        m_target->setDisplayFrame(frames[static_cast<size_t>(index)]);
    }
}

Animate* Animate::clone() const {
    return create(m_animation->clone());
}

Animate* Animate::reverse() const {
    std::vector<SpriteFrame*> frames;
    for (auto it = m_animation->getFrames().rbegin(); it != m_animation->getFrames().rend(); ++it) {
        frames.push_back(*it);
    }
    Animation* reversed = Animation::create(frames, m_animation->getDelayPerUnit(), m_animation->getLoops());
    // create does not take this flag, so it is carried over separately.
    reversed->setRestoreOriginalFrame(m_animation->getRestoreOriginalFrame());
    return create(reversed);
}

}  // namespace engine
