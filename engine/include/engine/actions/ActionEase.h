// Easing: an interval action run along a curve instead of at an even pace.
//
//   page->runAction(engine::EaseIn::create(engine::MoveBy::create(0.6f, {-1024, 0}), 0.6f));
#pragma once

#include <engine/actions/ActionInterval.h>

namespace engine {

// Wraps an interval action and feeds it eased progress; same duration as the wrapped action.
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return m_inner; }

protected:
    explicit ActionEase(ActionInterval* inner) : ActionInterval(inner->getDuration()), m_inner(inner) {}
    // Maps linear progress 0..1 to eased progress.
    virtual float ease(float t) const = 0;

    RefPtr<ActionInterval> m_inner;
};

// Progress t -> t^rate: slow start for rates above 1.
class EaseIn : public ActionEase {
    ENGINE_CREATABLE;

public:
    static EaseIn* create(ActionInterval* inner, float rate);
    EaseIn* clone() const override;
    EaseIn* reverse() const override;

protected:
    float ease(float t) const override;

private:
    EaseIn(ActionInterval* inner, float rate) : ActionEase(inner), m_rate(rate) {}
    float m_rate;
};

// Progress t -> t^(1/rate): fast start for rates above 1.
class EaseOut : public ActionEase {
    ENGINE_CREATABLE;

public:
    static EaseOut* create(ActionInterval* inner, float rate);
    EaseOut* clone() const override;
    EaseOut* reverse() const override;

protected:
    float ease(float t) const override;

private:
    EaseOut(ActionInterval* inner, float rate) : ActionEase(inner), m_rate(rate) {}
    float m_rate;
};

}  // namespace engine
