#include <engine/actions/Repeat.h>

namespace engine {

namespace {
// A loop shorter than a frame runs several times per step; this bounds a pathologically short one.
constexpr int MAX_LOOPS_PER_STEP = 1000;
}  // namespace

// ---- Repeat ----

Repeat::Repeat(FiniteTimeAction* action, unsigned times)
    : ActionInterval(action->getDuration() * static_cast<float>(times)), m_action(action), m_times(times) {}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    return engine::create<Repeat>(action, times);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_completed = 0;
    m_innerStarted = false;
}

void Repeat::stop() {
    if (m_innerStarted) {
        m_action->stop();
        m_innerStarted = false;
    }
    ActionInterval::stop();
}

void Repeat::update(float t) {
    const float innerDuration = m_action->getDuration();
    // Loops whose end time has passed; all of them when the inner action takes no time.
    unsigned due = m_times;
    if (t < 1 && innerDuration > 0) {
        due = static_cast<unsigned>(t * getDuration() / innerDuration);
    }
    while (m_completed < due) {
        if (!m_innerStarted) {
            m_action->startWithTarget(m_target);
            m_innerStarted = true;
        }
        m_action->update(1);
        if (m_target == nullptr) {
            return;  // stopped from inside the loop
        }
        m_action->stop();
        m_innerStarted = false;
        ++m_completed;
        if (isCutShort()) {
            return;  // the target left the running tree: the rest waits until it is back
        }
    }
    if (m_completed < m_times && innerDuration > 0) {
        if (!m_innerStarted) {
            m_action->startWithTarget(m_target);
            m_innerStarted = true;
        }
        const float loopTime = t * getDuration() - static_cast<float>(m_completed) * innerDuration;
        m_action->update(loopTime / innerDuration);
    }
}

Repeat* Repeat::clone() const {
    return create(m_action->clone(), m_times);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* back = m_action->reverse();
    return back ? create(back, m_times) : nullptr;
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    return engine::create<RepeatForever>(action);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_action->startWithTarget(target);
}

void RepeatForever::stop() {
    if (m_target) {
        m_action->stop();
    }
    Action::stop();
}

void RepeatForever::step(float dt) {
    m_action->step(dt);
    for (int loops = 0; !isCutShort() && m_action->isDone(); ++loops) {
        const float duration = m_action->getDuration();
        float overshoot = 0;
        if (auto* interval = dynamic_cast<ActionInterval*>(m_action.get())) {
            overshoot = static_cast<float>(interval->getElapsed()) - duration;
        }
        m_action->stop();
        m_action->startWithTarget(m_target);
        // A zero-length loop has run once this frame; a longer one takes the time left over.
        if (duration <= 0 || overshoot <= 0 || loops + 1 >= MAX_LOOPS_PER_STEP) {
            break;
        }
        m_action->step(overshoot);
    }
}

RepeatForever* RepeatForever::clone() const {
    return create(m_action->clone());
}

RepeatForever* RepeatForever::reverse() const {
    FiniteTimeAction* back = m_action->reverse();
    return back ? create(back) : nullptr;
}

}  // namespace engine
