/*
 * Holds no state of its own: each call goes straight to the engine's LocalStorage, so separate
 * objects share the same values.
 */
#include "storage/AccountSettings.h"

#include <engine/base/LocalStorage.h>

#include <climits>
#include <cstdlib>

namespace Medable {

std::string AccountSettings::get(const std::string& key) const {
    std::string value;
    return engine::LocalStorage::getItem(key, &value) ? value : std::string();
}

void AccountSettings::set(const std::string& key, const std::string& value) {
    engine::LocalStorage::setItem(key, value);
}

void AccountSettings::remove(const std::string& key) {
    engine::LocalStorage::removeItem(key);
}

int AccountSettings::kivId() const {
    // Text without leading digits gives 0; "3000000000" ends as INT_MAX.
    const long value = std::strtol(get("kivid").c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace Medable
