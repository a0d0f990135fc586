/*
 * Creates touch listeners and clones them. A clone takes over the four touch callbacks, the
 * swallow flag and the enabled state; nothing else is copied here.
 */
#include <engine/events/EventListenerTouchOneByOne.h>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return engine::create<EventListenerTouchOneByOne>();
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    auto* copy = create();
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    copy->m_swallow = m_swallow;
    copy->setEnabled(isEnabled());
    return copy;
}

}  // namespace engine
