#include "localisation/TextReplace.h"

bool TextReplace::FindAndReplace(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty()) return false;
    bool replaced = false;
    // Searching on after the inserted text: a `with` that holds `what` must not be replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
        replaced = true;
    }
    return replaced;
}
