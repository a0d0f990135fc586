#include "cloud/CookieStore.h"

#include "cloud/MedableUtils.h"
#include "storage/DBaseManager.h"

namespace Medable {

void CookieStore::read(bool databaseOpen) {
    if (!m_cookie.empty()) {
        return;
    }
    if (databaseOpen) {
        m_cookie = DBaseManager::getInstance()->getCookie();
        return;
    }
    std::string stored = m_settings.get("cookie");
    m_cookie = !stored.empty() ? stored : "md.fingerprint=" + m_settings.get("fingerprint") + ";";
}

void CookieStore::copySettingsCookieToDatabase() {
    std::string stored = m_settings.get("cookie");
    if (stored.empty()) {
        return;
    }
    m_map = MedableUtils::cookieStringToMap(stored);
    m_cookie = stored;
    DBaseManager::getInstance()->addCookie(stored);
    m_settings.remove("cookie");
}

void CookieStore::mergeIntoDatabase(const CookieMap& received) {
    copySettingsCookieToDatabase();
    m_map = MedableUtils::checkToUpdateCookieMap(received, false);
    m_cookie = MedableUtils::cookieMapToString(m_map);
    DBaseManager::getInstance()->addCookie(m_cookie);
    auto fingerprint = m_map.find("md.fingerprint");
    m_settings.set("fingerprint", fingerprint == m_map.end() ? std::string() : fingerprint->second);
}

void CookieStore::mergeIntoSettings(const CookieMap& received) {
    m_map = MedableUtils::checkToUpdateCookieMap(received, true);
    m_cookie = MedableUtils::cookieMapToString(m_map);
    writeToSettings(m_cookie);
}

void CookieStore::writeToSettings(const std::string& text) {
    m_settings.set("cookie", text);
}

std::string CookieStore::fingerprint() const {
    // Before this process has read or received a cookie, the fingerprint is the one kept on the
    // machine: a fresh start is still the same location.
    auto it = m_map.find("md.fingerprint");
    return "md.fingerprint=" + (it != m_map.end() ? it->second : m_settings.get("fingerprint")) + ";";
}

std::string CookieStore::keptFingerprintKey(const std::string& user) {
    return "verifiedFingerprint:" + MedableUtils::convertToLowerCase(user);
}

void CookieStore::keepFingerprintOf(const std::string& user) {
    if (user.empty() || user == "0") return;
    std::string value = m_settings.get("fingerprint");
    if (value.empty()) {
        auto it = m_map.find("md.fingerprint");
        if (it != m_map.end()) value = it->second;
    }
    if (!value.empty()) m_settings.set(keptFingerprintKey(user), value);
}

void CookieStore::recallFingerprintOf(const std::string& user) {
    if (user.empty() || m_cookie != "md.fingerprint=;") return;
    const std::string kept = m_settings.get(keptFingerprintKey(user));
    if (!kept.empty()) m_cookie = "md.fingerprint=" + kept + ";";
}

void CookieStore::clear() {
    m_cookie.clear();
    m_map.clear();
}

}  // namespace Medable
