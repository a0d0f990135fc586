/*
 * Runs a list of actions one after another inside one interval. update turns t into time within
 * the whole, finishes the children whose end has passed and gives the current one its own share.
 * The position in the list is kept between updates, so t must not go back without a new
 * startWithTarget.
 */
#include <engine/actions/Sequence.h>

namespace engine {

namespace {
float totalDuration(const std::vector<FiniteTimeAction*>& actions) {
    float total = 0;
    for (const FiniteTimeAction* action : actions) {
        total += action->getDuration();
    }
    return total;
}
}  // namespace

Sequence::Sequence(const std::vector<FiniteTimeAction*>& actions)
    : ActionInterval(totalDuration(actions)) {
    m_actions.reserve(actions.size());
    for (FiniteTimeAction* action : actions) {
        if (action) {
            m_actions.emplace_back(action);
        }
    }
}

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return engine::create<Sequence>(actions);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_current = 0;
    m_currentStarted = false;
    m_currentStartTime = 0;
}

void Sequence::stop() {
    // A child that has not started is left alone; a started one stops before the base call clears
    // m_target.
    if (m_current < m_actions.size() && m_currentStarted) {
        m_actions[m_current]->stop();
    }
    m_currentStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // With children of 1 and 2 seconds, t 0.5 is 1.5: the first is updated with 1 and stopped, the
    // second gets (1.5 - 1) / 2 = 0.25.
    const float now = t * getDuration();
    while (m_current < m_actions.size()) {
        FiniteTimeAction* action = m_actions[m_current];
        if (!m_currentStarted) {
            action->startWithTarget(m_target);
            m_currentStarted = true;
        }
        const float duration = action->getDuration();
        const float end = m_currentStartTime + duration;
        // A t of 1 finishes the remaining children even if rounding in the added durations leaves
        // now just below end.
        const bool finished = t >= 1 || now >= end;
        if (!finished) {
            action->update((now - m_currentStartTime) / duration);
            return;
        }
        // A child that a long frame jumps over still reaches its final state.
        action->update(1);
        // A callback may have stopped this sequence (by removing its target with cleanup).
        if (m_target == nullptr) {
            return;
        }
        action->stop();
        m_currentStarted = false;
        m_currentStartTime = end;
        ++m_current;
        // Or taken the target out of the running tree: the rest waits until it is back.
        if (isCutShort()) {
            return;
        }
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(m_actions.size());
    for (const auto& action : m_actions) {
        // The children are cloned too, since an action object holds the state of one run.
        copies.push_back(action->clone());
    }
    return create(copies);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    reversed.reserve(m_actions.size());
    for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
        FiniteTimeAction* back = (*it)->reverse();
        // One child without a reverse leaves the whole sequence without one.
        if (back == nullptr) {
            return nullptr;
        }
        reversed.push_back(back);
    }
    return create(reversed);
}

}  // namespace engine
