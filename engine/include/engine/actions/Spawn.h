// Actions at the same time.
//
//   field->runAction(engine::Spawn::create({engine::TintTo::create(0.25f, red),
//                                           engine::FadeIn::create(0.25f)}));
#pragma once

#include <engine/actions/ActionInterval.h>

#include <initializer_list>
#include <vector>

namespace engine {

// Runs its actions together; its duration is the longest one's. Each finishes at its own time.
class Spawn : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    Spawn* reverse() const override;

private:
    explicit Spawn(const std::vector<FiniteTimeAction*>& actions);

    struct Part {
        RefPtr<FiniteTimeAction> action;
        bool finished;
    };
    std::vector<Part> m_parts;
};

}  // namespace engine
