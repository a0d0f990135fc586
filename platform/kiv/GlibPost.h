#pragma once

#include <functional>

typedef struct _GMainContext GMainContext;

namespace Corvane {

// Runs `work` on the thread that runs `context`, after `delayMs` (0: as soon as it is idle). Never
// on the spot, even when called from that thread: a caller may hold a lock the work takes.
//
//   postToContext(m_context, [this] { tick(); }, 200);
void postToContext(GMainContext* context, std::function<void()> work, unsigned delayMs = 0);

}  // namespace Corvane
