/*
 * Wraps a closure in a one-shot GLib source and attaches it to the given context, doing nothing
 * when the context is null.
 */
#include "platform/kiv/GlibPost.h"

#include <glib.h>

namespace Corvane {

void postToContext(GMainContext* context, std::function<void()> work, unsigned delayMs)
{
    if (context == nullptr) {
        return;
    }
    auto* job = new std::function<void()>(std::move(work));
    GSource* source = delayMs == 0 ? g_idle_source_new() : g_timeout_source_new(delayMs);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The destroy callback frees the closure, not the run, so it is also freed when the source is
    // destroyed unrun.
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

}  // namespace Corvane
