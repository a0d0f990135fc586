/*
 * Small services for the shell, mostly passed on to the saved sensor, analytics, device and
 * session database code. The companion app's link is the one state held here: it is set first,
 * then checked each time it is opened.
 */
#include "shell/ShellServices.h"

#include "connection/SavedKiv.h"
#include "platform/analytics/Analytics.h"
#include "storage/DBaseManager.h"

#include <engine/base/Device.h>
#include <engine/base/Log.h>

#include <cctype>

namespace {
std::string& companionLink() {
    // Created on first use and shared by the setter, the getter and openCompanionApp.
    static std::string link;
    return link;
}
}  // namespace

bool ShellServices::storeKivID(int kivID) {
    return SavedKiv::storeKivID(kivID);
}

void ShellServices::logSceneEvent(const std::string& name) { Corvane::Analytics::getInstance().logEvent(name); }

void ShellServices::setCompanionAppLink(const std::string& link) { companionLink() = link; }

const std::string& ShellServices::getCompanionAppLink() { return companionLink(); }

bool ShellServices::isOpenableLink(const std::string& link) {
    constexpr const char* kScheme = "https://";
    // The scheme must stand at position 0, and its 8 characters alone are not enough.
    if (link.rfind(kScheme, 0) != 0 || link.size() <= 8) return false;
    // A link is one word of printable characters: nothing a browser or opener could read as more.
    for (unsigned char c : link) {
        // Unsigned, so bytes above 127 compare as large values and are refused.
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

bool ShellServices::openCompanionApp() {
    const std::string& link = companionLink();
    if (!isOpenableLink(link)) {
        engine::log("the companion app's link is not an https link: not opened");
        return false;
    }
    return engine::Device::openURL(link);
}

bool ShellServices::hasStoredSessions() { return Medable::DBaseManager::getInstance()->getTotalNumSessions() != 0; }
