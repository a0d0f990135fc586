/*
 * Reshapes the progress of an inner interval action. The wrapper keeps the clock and hands the
 * inner one a curved t, so the inner action is started, updated and stopped but not stepped.
 */
#include <engine/actions/ActionEase.h>

#include <cmath>

namespace engine {

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void ActionEase::stop() {
    // The inner action stops before the base call clears m_target; a second stop then skips it.
    if (m_target) {
        m_inner->stop();
    }
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    m_inner->update(ease(t));
}

EaseIn* EaseIn::create(ActionInterval* inner, float rate) {
    return engine::create<EaseIn>(inner, rate);
}

float EaseIn::ease(float t) const {
    // With rate 2, t 0.5 becomes 0.25: a slow start.
    return std::pow(t, m_rate);
}

EaseIn* EaseIn::clone() const {
    return create(m_inner->clone(), m_rate);
}

EaseIn* EaseIn::reverse() const {
    ActionInterval* back = m_inner->reverse();
    return back ? create(back, 1 / m_rate) : nullptr;
}

EaseOut* EaseOut::create(ActionInterval* inner, float rate) {
    return engine::create<EaseOut>(inner, rate);
}

float EaseOut::ease(float t) const {
    // With rate 2, t 0.25 becomes 0.5: a fast start.
    return std::pow(t, 1 / m_rate);
}

EaseOut* EaseOut::clone() const {
    return create(m_inner->clone(), m_rate);
}

EaseOut* EaseOut::reverse() const {
    ActionInterval* back = m_inner->reverse();
    return back ? create(back, 1 / m_rate) : nullptr;
}

}  // namespace engine
