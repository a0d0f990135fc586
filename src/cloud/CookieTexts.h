// CookieTexts: the cloud cookie as text and as a map. Only entries whose key contains "md" are read
// (the service's "md.sid", "md.fingerprint" and "md.goods"); the text is "key=value; " per entry.
//
//   CookieTexts::CookieMap received = CookieTexts::toMap(response->getResponseHeader());
//   send(..., CookieTexts::toText(received));
#pragma once

#include <map>
#include <string>

namespace Medable {

class CookieTexts {
public:
    using CookieMap = std::map<std::string, std::string>;

    // Entries of a text, anywhere in it (a raw header block too); an entry without its ";" ends
    // with its line.
    static CookieMap toMap(const std::string& text);
    // "key=value; " for each entry, in key order.
    static std::string toText(const CookieMap& map);
    // The value of `key` to keep: the received one, unless only one side has it or the stored one
    // equals the received fingerprint.
    static std::string pick(const CookieMap& stored, const CookieMap& received, const std::string& key);
};

}  // namespace Medable
