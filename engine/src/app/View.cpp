/*
 * Lets a view wait for events by blocking on the main-thread queue.
 */
#include <engine/app/View.h>

#include <engine/base/MainThreadQueue.h>

namespace engine {

View::~View() = default;

bool View::waitForEvents(double seconds) {
    return MainThreadQueue::getInstance().waitForPost(seconds);
}

}  // namespace engine
