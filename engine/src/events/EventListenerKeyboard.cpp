/*
 * Builds keyboard listeners through the engine's shared create template.
 */
#include <engine/events/EventListenerKeyboard.h>

namespace engine {

EventListenerKeyboard* EventListenerKeyboard::create() {
    return engine::create<EventListenerKeyboard>();
}

}  // namespace engine
