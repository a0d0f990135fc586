/*
 * Resizes a node linearly: startWithTarget records the size at the start and the distance to the
 * end size, and update applies the share t of it.
 */
#include "cloud/ui/SizeTo.h"

#include <engine/scene/Node.h>

namespace Medable {

SizeTo* SizeTo::create(float duration, const engine::Size& size) {
    auto* action = new SizeTo(duration, size);
    action->autorelease();
    return action;
}

void SizeTo::startWithTarget(engine::Node* target) {
    ActionInterval::startWithTarget(target);
    // Measured at start, not in create: from width 100 to 300, t = 0.5 gives 200.
    m_startSize = target->getContentSize();
    m_delta = engine::Size(m_endSize.width - m_startSize.width, m_endSize.height - m_startSize.height);
}

void SizeTo::update(float t) {
    if (!m_target) return;
    m_target->setContentSize({m_startSize.width + m_delta.width * t, m_startSize.height + m_delta.height * t});
}

SizeTo* SizeTo::clone() const { return create(getDuration(), m_endSize); }

}  // namespace Medable
