// The action that plays an Animation on a node that shows frames (a sprite).
//
//   auto* animate = engine::Animate::create(animation);
//   animate->setTag(1000);
//   sprite->runAction(engine::RepeatForever::create(animate));
#pragma once

#include <engine/actions/ActionInterval.h>
#include <engine/actions/Animation.h>

namespace engine {

// Shows each frame of the animation for its delay, loop after loop, through the target's
// setDisplayFrame. An animation without frames or without delay ends in its first step.
class Animate : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static Animate* create(Animation* animation);
    Animation* getAnimation() const { return m_animation; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animate* clone() const override;
    // The frames backwards.
    Animate* reverse() const override;

private:
    explicit Animate(Animation* animation);

    RefPtr<Animation> m_animation;
    RefPtr<SpriteFrame> m_originalFrame;
    long m_shownIndex = -1;
};

}  // namespace engine
