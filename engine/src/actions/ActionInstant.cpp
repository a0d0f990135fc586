#include <engine/actions/ActionInstant.h>

namespace engine {

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float) {
    // Done before the update: the update may stop this action through its target.
    m_done = true;
    update(1);
}

CallFunc* CallFunc::create(std::function<void()> function) {
    return engine::create<CallFunc>(std::move(function));
}

void CallFunc::update(float) {
    if (m_function) {
        m_function();
    }
}

CallFunc* CallFunc::clone() const {
    return create(m_function);
}

CallFunc* CallFunc::reverse() const {
    return clone();
}

}  // namespace engine
