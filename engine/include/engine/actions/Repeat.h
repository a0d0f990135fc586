// An action repeated a number of times, or forever.
//
//   spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.01f, 5)));
//   sprite->runAction(engine::Repeat::create(animate, loops));
#pragma once

#include <engine/actions/ActionInterval.h>

namespace engine {

// Runs its action `times` times back to back; 0 times does nothing and is done at once.
class Repeat : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

private:
    Repeat(FiniteTimeAction* action, unsigned times);

    RefPtr<FiniteTimeAction> m_action;
    unsigned m_times;
    unsigned m_completed = 0;
    bool m_innerStarted = false;
};

// Restarts its action each time it finishes, until stopped. Time left over at the end of a loop
// carries into the next. An action of duration 0 runs once per frame rather than spinning.
class RepeatForever : public Action {
    ENGINE_CREATABLE;

public:
    static RepeatForever* create(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    FiniteTimeAction* getInnerAction() const { return m_action; }

private:
    explicit RepeatForever(FiniteTimeAction* action) : m_action(action) {}

    RefPtr<FiniteTimeAction> m_action;
};

}  // namespace engine
