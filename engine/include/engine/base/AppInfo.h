// What the program says about itself, set by the program at start-up: the engine names no game.
//
//   engine::setVersionText("1.4.0");   // shown in help ("<version>") and by `--version`
//   engine::setLogTag("mygame");       // log lines read "mygame: ..."
#pragma once

#include <string>

namespace engine {

void setVersionText(const std::string& version);
// "" until the program set it.
const std::string& versionText();

// The word before every log line on stderr; none until set.
void setLogTag(const std::string& tag);
std::string logTag();

}  // namespace engine
