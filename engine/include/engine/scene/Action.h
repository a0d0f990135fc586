// The base of everything a node can run over time: fades, moves, sequences, calls.
//
//   node->runAction(engine::Sequence::create({engine::FadeIn::create(0.5f),
//                                             engine::CallFunc::create([] { ready(); })}));
#pragma once

#include <engine/base/Ref.h>

namespace engine {

class Node;

// An action changes its target over time. The action manager calls startWithTarget once, step
// every frame until isDone, then stop. An action can be run again later (it restarts) and on
// another node; clone() makes an independent copy. stop() forgets the target, which is how a
// composite action learns that a callback inside it stopped it.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    // The action that undoes this one, or null when there is none.
    virtual Action* reverse() const { return nullptr; }

    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) = 0;
    // Applies the state at progress `t` (0 to 1).
    virtual void update(float t);
    virtual bool isDone() const = 0;

    Node* getTarget() const { return m_target; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Action() = default;
    // A callback inside this action stopped it, or took its target out of the running tree (even
    // without cleanup): a composite runs none of the rest in this step.
    bool isCutShort() const;

    Node* m_target = nullptr;
    int m_tag = INVALID_TAG;
};

// An action with a known duration in seconds; a negative duration counts as 0.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = duration > 0 ? duration : 0; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    explicit FiniteTimeAction(float duration = 0) { setDuration(duration); }

private:
    float m_duration = 0;
};

}  // namespace engine
