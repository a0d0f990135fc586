/*
 * Turns frame time into progress from 0 to 1 and applies it to a node's opacity, position, scale,
 * rotation or colour. step adds up the time and calls update with the share of the duration that
 * has passed. The animated kinds read their starting value in startWithTarget, so that call must
 * come before update. The value is computed from that start each time, so rounding errors do not
 * build up, and a change made to the same property from elsewhere is overwritten.
 */
#include <engine/actions/ActionInterval.h>

#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    // Floats allow a falling range: 255 to 0 at t 0.5 gives 127.5, rounded to 128. The clamp
    // matters for a t outside 0 to 1, whose result might not fit a byte.
    float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

// ---- ActionInterval ----

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_elapsed = 0;
}

void ActionInterval::step(float dt) {
    // A negative dt counts as zero, so time does not run backwards.
    m_elapsed += std::max(0.0f, dt);
    const float duration = getDuration();
    // A zero duration, or time that is up within the tolerance, gives exactly 1, so the last
    // update lands on the goal. With a duration of 2 and 0.5 elapsed, t is 0.25.
    float t = 1;
    if (duration > 0 && !isDone()) {
        t = static_cast<float>(std::min(1.0, m_elapsed / duration));
    }
    update(t);
}

bool ActionInterval::isDone() const {
    // The tolerance keeps a sum of frame times that falls just short of the duration from costing
    // another frame.
    return m_elapsed + TIME_EPSILON >= getDuration();
}

// ---- DelayTime ----

DelayTime* DelayTime::create(float duration) {
    return engine::create<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const {
    return create(getDuration());
}

DelayTime* DelayTime::reverse() const {
    return clone();
}

// ---- FadeTo, FadeIn, FadeOut ----

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return engine::create<FadeTo>(duration, opacity);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start, not at creation, so a fade inside a sequence goes on from the opacity the
    // previous action left.
    m_fromOpacity = target->getOpacity();
}

void FadeTo::update(float t) {
    // stop clears m_target, so an update after it does nothing.
    if (m_target) {
        m_target->setOpacity(lerpByte(m_fromOpacity, m_toOpacity, t));
    }
}

FadeTo* FadeTo::clone() const {
    return create(getDuration(), m_toOpacity);
}

FadeIn* FadeIn::create(float duration) {
    return engine::create<FadeIn>(duration);
}

FadeIn* FadeIn::clone() const {
    return create(getDuration());
}

FadeTo* FadeIn::reverse() const {
    return FadeOut::create(getDuration());
}

FadeOut* FadeOut::create(float duration) {
    return engine::create<FadeOut>(duration);
}

FadeOut* FadeOut::clone() const {
    return create(getDuration());
}

FadeTo* FadeOut::reverse() const {
    return FadeIn::create(getDuration());
}

// ---- MoveTo, MoveBy ----

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return engine::create<MoveTo>(duration, position);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getPosition();
}

void MoveTo::update(float t) {
    if (m_target) {
        m_target->setPosition(m_from + (m_to - m_from) * t);
    }
}

MoveTo* MoveTo::clone() const {
    return create(getDuration(), m_to);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return engine::create<MoveBy>(duration, delta);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getPosition();
}

void MoveBy::update(float t) {
    if (m_target) {
        // From x 100 with a delta of 40, t 0.25 gives 110. Two of these on one node do not add up:
        // the later setPosition wins.
        m_target->setPosition(m_from + m_delta * t);
    }
}

MoveBy* MoveBy::clone() const {
    return create(getDuration(), m_delta);
}

MoveBy* MoveBy::reverse() const {
    return create(getDuration(), -m_delta);
}

// ---- ScaleTo ----

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return engine::create<ScaleTo>(duration, scaleX, scaleY);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_fromX = target->getScaleX();
    m_fromY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (m_target) {
        m_target->setScale(m_fromX + (m_toX - m_fromX) * t, m_fromY + (m_toY - m_fromY) * t);
    }
}

ScaleTo* ScaleTo::clone() const {
    return create(getDuration(), m_toX, m_toY);
}

// ---- RotateBy ----

RotateBy* RotateBy::create(float duration, float degrees) {
    return engine::create<RotateBy>(duration, degrees);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getRotation();
}

void RotateBy::update(float t) {
    if (m_target) {
        // The angle is not wrapped here: 350 with a delta of 90 ends at 440, so a delta may span
        // several turns.
        m_target->setRotation(m_from + m_delta * t);
    }
}

RotateBy* RotateBy::clone() const {
    return create(getDuration(), m_delta);
}

RotateBy* RotateBy::reverse() const {
    return create(getDuration(), -m_delta);
}

// ---- TintTo ----

TintTo* TintTo::create(float duration, const Color3B& color) {
    return engine::create<TintTo>(duration, color);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getColor();
}

void TintTo::update(float t) {
    if (m_target) {
        m_target->setColor(Color3B(lerpByte(m_from.r, m_to.r, t), lerpByte(m_from.g, m_to.g, t),
                                   lerpByte(m_from.b, m_to.b, t)));
    }
}

TintTo* TintTo::clone() const {
    return create(getDuration(), m_to);
}

}  // namespace engine
