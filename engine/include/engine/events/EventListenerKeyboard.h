// A listener for key presses and releases (desktop: Escape as back, the simulated sensor's keys).
//
//   auto* keys = engine::EventListenerKeyboard::create();
//   keys->onKeyReleased = [](engine::KeyCode key, engine::Event*) { if (key == engine::KeyCode::Escape) back(); };
#pragma once

#include <engine/events/EventListener.h>
#include <engine/events/KeyCode.h>

#include <functional>

namespace engine {

class Event;

// Every eligible keyboard listener hears every key, unless one stops the event's propagation.
class EventListenerKeyboard : public EventListener {
    ENGINE_CREATABLE;

public:
    static EventListenerKeyboard* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
    // The mouse wheel, heard like a key: `lines` > 0 scrolls towards the end of a text.
    std::function<void(float lines, Event*)> onMouseScroll;

private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

}  // namespace engine
