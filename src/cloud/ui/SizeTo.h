// SizeTo: an action that changes its target's content size to a given size over a duration.
//
//   panel->runAction(Medable::SizeTo::create(0.3f, {600, 400}));
#pragma once

#include <engine/actions/ActionInterval.h>

namespace Medable {

class SizeTo : public engine::ActionInterval {
public:
    static SizeTo* create(float duration, const engine::Size& size);

    void startWithTarget(engine::Node* target) override;
    void update(float t) override;
    SizeTo* clone() const override;
    // A resize has no way back that is known in advance.
    SizeTo* reverse() const override { return nullptr; }

private:
    SizeTo(float duration, const engine::Size& size) : ActionInterval(duration), m_endSize(size) {}

    engine::Size m_endSize;
    engine::Size m_startSize;
    engine::Size m_delta;
};

}  // namespace Medable
