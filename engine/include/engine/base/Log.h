// The engine's log: one line per call to the platform log (stderr), capturable in tests.
//
//   engine::log("loaded %d frames from %s", count, path.c_str());
#pragma once

#include <functional>
#include <string>

namespace engine {

// Writes one printf-style line; safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends every following line to `sink` instead of stderr; an empty function restores stderr.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace engine
