// A listener for one touch at a time: it claims a touch in onTouchBegan and then hears its moves.
//
//   auto* listener = engine::EventListenerTouchOneByOne::create();
//   listener->setSwallowTouches(true);
//   listener->onTouchBegan = [this](engine::Touch* t, engine::Event*) { return hit(t->getLocation()); };
//   listener->onTouchEnded = [this](engine::Touch*, engine::Event*) { press(); };
#pragma once

#include <engine/events/EventListener.h>

#include <functional>

namespace engine {

class Event;
class Touch;

// onTouchBegan returns whether the listener claims the touch; moved, ended and cancelled go to the
// claimers only. A swallowing claimer keeps the touch from the listeners after it.
class EventListenerTouchOneByOne : public EventListener {
    ENGINE_CREATABLE;

public:
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { m_swallow = swallow; }
    bool isSwallowTouches() const { return m_swallow; }
    // A listener with the same callbacks and swallowing, not registered.
    EventListenerTouchOneByOne* clone() const;

private:
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}

    bool m_swallow = false;
};

}  // namespace engine
