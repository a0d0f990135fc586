// Actions that finish in the step they start: a deferred call.
//
//   box->runAction(engine::CallFunc::create([box] { box->removeFromParent(); }));
#pragma once

#include <engine/scene/Action.h>

#include <functional>

namespace engine {

// An action of duration 0: update(1) in its first step, then done.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }
    ActionInstant* clone() const override = 0;

protected:
    ActionInstant() = default;

private:
    bool m_done = false;
};

// Calls a function at the next action step (never inside the call that runs it). The function
// may remove or destroy the target.
class CallFunc : public ActionInstant {
    ENGINE_CREATABLE;

public:
    static CallFunc* create(std::function<void()> function);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

private:
    explicit CallFunc(std::function<void()> function) : m_function(std::move(function)) {}

    std::function<void()> m_function;
};

}  // namespace engine
