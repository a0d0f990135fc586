// Telling a list of listeners, any of which may remove itself or another while it is told.
#pragma once

#include <algorithm>
#include <vector>

// Calls `call` on each listener registered now that is still registered when its turn comes.
template <typename Listener, typename Call>
void tellStillRegistered(const std::vector<Listener*>& registered, Call call) {
    const std::vector<Listener*> listeners = registered;
    for (Listener* listener : listeners) {
        if (std::find(registered.begin(), registered.end(), listener) != registered.end()) call(listener);
    }
}
