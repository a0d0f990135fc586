// AccountSettings: the account's keys in the settings store ("medableUsername",
// "HasPrevLoggedIn", "kivid", "fingerprint", "cookie"), read and written through one object.
//
//   Medable::AccountSettings settings;
//   if (settings.prevLoggedIn()) ... settings.username() ...;
//   settings.set("fingerprint", value);
#pragma once

#include <string>

namespace Medable {

class AccountSettings {
public:
    // The stored text; empty when the key is absent.
    std::string get(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);

    std::string username() const { return get("medableUsername"); }
    // True exactly when "HasPrevLoggedIn" is "true".
    bool prevLoggedIn() const { return get("HasPrevLoggedIn") == "true"; }
    void setPrevLoggedIn(const std::string& text) { set("HasPrevLoggedIn", text); }
    // The saved sensor's id: the leading decimal digits of "kivid", 0 for none.
    int kivId() const;
};

}  // namespace Medable
