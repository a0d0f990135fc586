/*
 * Ties an action to the node it runs on; a null m_target means it is not running.
 */
#include <engine/scene/Action.h>

#include <engine/scene/Node.h>

namespace engine {

void Action::startWithTarget(Node* target) {
    m_target = target;
}

void Action::stop() {
    m_target = nullptr;
}

void Action::update(float) {}

bool Action::isCutShort() const {
    return m_target == nullptr || !m_target->isRunning();
}

}  // namespace engine
