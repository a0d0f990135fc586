/*
 * Turns cookie text into a key-sorted map and back, and settles which value of a key survives when
 * a stored map and a received one disagree. Nothing is kept between calls, so a caller can parse,
 * pick key by key and write the result out again.
 */
#include "cloud/CookieTexts.h"

namespace Medable {

namespace {
constexpr const char* kFingerprintKey = "md.fingerprint";
}  // namespace

CookieTexts::CookieMap CookieTexts::toMap(const std::string& text) {
    CookieMap map;
    size_t pos = 0;
    while ((pos = text.find("md", pos)) != std::string::npos) {
        // An entry without its ";" ends with its line.
        size_t end = text.find_first_of(";\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(pos, end - pos);
        size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            // emplace keeps the first value when a key repeats.
            map.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        // The search goes on from the end of the entry, so an "md" inside a value starts no entry
        // of its own: "md.sid=amd1;" gives one.
        pos = end;
    }
    return map;
}

std::string CookieTexts::toText(const CookieMap& map) {
    std::string text;
    for (const auto& [key, value] : map) {
        text += key + "=" + value + "; ";
    }
    return text;
}

std::string CookieTexts::pick(const CookieMap& stored, const CookieMap& received, const std::string& key) {
    auto valueOf = [](const CookieMap& map, const std::string& k) {
        auto it = map.find(k);
        return it == map.end() ? std::string() : it->second;
    };
    std::string mine = valueOf(stored, key);
    std::string theirs = valueOf(received, key);
    if (mine.empty()) return theirs;
    if (theirs.empty()) return mine;
    return mine == valueOf(received, kFingerprintKey) ? mine : theirs;
}

}  // namespace Medable
