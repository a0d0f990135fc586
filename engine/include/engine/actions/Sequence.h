// Actions one after another.
//
//   node->runAction(engine::Sequence::create({engine::DelayTime::create(1),
//                                             engine::FadeOut::create(0.5f),
//                                             engine::CallFunc::create([] { done(); })}));
#pragma once

#include <engine/actions/ActionInterval.h>

#include <initializer_list>
#include <vector>

namespace engine {

// Runs its actions in order; its duration is their sum. Every action whose time has come runs in
// the same step, so a run of instant actions completes in one step, in order. The same action
// object may appear more than once: it restarts each time.
class Sequence : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    Sequence* reverse() const override;

private:
    explicit Sequence(const std::vector<FiniteTimeAction*>& actions);

    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    // m_actions[m_current] is running; actions before it have finished.
    size_t m_current = 0;
    bool m_currentStarted = false;
    float m_currentStartTime = 0;
};

}  // namespace engine
