// DesktopAudio: whether the machine has anything to play sound on. The sound library would try
// ALSA on a machine without a sound card and print a page of ALSA's own complaints; the game
// looks first, and without a device plays silently after one line in the log.
//
//   if (!DesktopAudio::deviceLikely(env)) { log one line; SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy"); }
#pragma once

#include <functional>
#include <string>

struct DesktopAudio {
    // True when a sound server answers (PulseAudio's or PipeWire's socket, a named PulseAudio
    // server), a sound card's playback device exists, or a driver was asked for by name.
    // `get` reads the environment, `exists` a path (the real ones by default).
    static bool deviceLikely(const std::function<std::string(const char*)>& get = {},
                             const std::function<bool(const std::string&)>& exists = {});
    // Makes the game play silently when there is no device, saying so in one log line.
    static void silenceWhenNoDevice();
};
