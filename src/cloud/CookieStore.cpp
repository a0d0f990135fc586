/*
 * Keeps the cookie text in step with two stores, the session database and the settings store. Text
 * and map are separate copies: read() fills the text alone, while the merges rebuild the map and
 * derive the text from it. A merge that goes to the database first moves over what the settings
 * store still holds, so the database must be open by then.
 */
#include "cloud/CookieStore.h"

#include "cloud/CookieTexts.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

namespace Medable {

namespace {
constexpr const char* kFingerprint = "md.fingerprint";
}  // namespace

void CookieStore::read(bool databaseOpen) {
    // Text already in memory wins over both stores, so a change in a store shows only after
    // resetText() or clear().
    if (!m_cookie.empty()) {
        return;
    }
    if (databaseOpen) {
        m_cookie = DBaseManager::getInstance()->getCookie();
        return;
    }
    std::string stored = SettingsStore::cookie();
    m_cookie = !stored.empty() ? stored : "md.fingerprint=" + SettingsStore::fingerprint() + ";";
}

void CookieStore::copySettingsCookieToDatabase() {
    std::string stored = SettingsStore::cookie();
    if (stored.empty()) {
        return;
    }
    m_map = CookieTexts::toMap(stored);
    m_cookie = stored;
    DBaseManager::getInstance()->addCookie(stored);
    SettingsStore::removeCookie();
}

void CookieStore::mergeIntoDatabase(const CookieMap& received) {
    // Must come first: the merge below reads its stored side from the database, so a cookie still
    // in the settings store would otherwise be left out.
    copySettingsCookieToDatabase();
    m_map = mergedWithStored(received, false);
    m_cookie = CookieTexts::toText(m_map);
    DBaseManager::getInstance()->addCookie(m_cookie);
    auto fingerprint = m_map.find("md.fingerprint");
    SettingsStore::setFingerprint(fingerprint == m_map.end() ? std::string() : fingerprint->second);
}

void CookieStore::mergeIntoSettings(const CookieMap& received) {
    m_map = mergedWithStored(received, true);
    m_cookie = CookieTexts::toText(m_map);
    writeToSettings(m_cookie);
}

void CookieStore::writeToSettings(const std::string& text) {
    SettingsStore::setCookie(text);
}

std::string CookieStore::fingerprint() const {
    // Before this process has read or received a cookie, the fingerprint is the one kept on the
    // machine: a fresh start is still the same location.
    auto it = m_map.find("md.fingerprint");
    return "md.fingerprint=" + (it != m_map.end() ? it->second : SettingsStore::fingerprint()) + ";";
}

void CookieStore::keepFingerprintOf(const std::string& user) {
    if (user.empty() || user == "0") return;
    std::string value = SettingsStore::fingerprint();
    // The map is only a fallback, so call this before clear() empties it. With no value in either
    // place, a fingerprint kept earlier stays as it is.
    if (value.empty()) {
        auto it = m_map.find("md.fingerprint");
        if (it != m_map.end()) value = it->second;
    }
    if (!value.empty()) SettingsStore::setKeptFingerprint(user, value);
}

void CookieStore::recallFingerprintOf(const std::string& user) {
    // This exact text is what read() builds when the settings store has neither cookie nor
    // fingerprint, so read() has to run first; any other text is left alone.
    if (user.empty() || m_cookie != "md.fingerprint=;") return;
    const std::string kept = SettingsStore::keptFingerprint(user);
    if (!kept.empty()) m_cookie = "md.fingerprint=" + kept + ";";
}

CookieStore::CookieMap CookieStore::mergedWithStored(const CookieMap& received, bool fromSettings) {
    const std::string storedText = fromSettings ? SettingsStore::cookie() : DBaseManager::getInstance()->getCookie();
    CookieMap stored = CookieTexts::toMap(storedText);
    if (stored[kFingerprint].empty()) {
        stored[kFingerprint] = SettingsStore::fingerprint();
    }
    CookieMap result;
    // Only these three names survive a merge, and one whose picked value is empty is left out of
    // the result.
    for (const char* key : {"md.fingerprint", "md.goods", "md.sid"}) {
        std::string value = CookieTexts::pick(stored, received, key);
        if (!value.empty()) {
            result[key] = value;
        }
    }
    return result;
}

void CookieStore::removeStoredFingerprint() {
    std::string cookie = DBaseManager::getInstance()->getCookie();
    size_t start = cookie.find(kFingerprint);
    if (start == std::string::npos) {
        return;
    }
    size_t end = cookie.find(';', start);
    if (end == std::string::npos) {
        return;
    }
    // The + 1 takes the semicolon too: in "md.fingerprint=ab;md.sid=x;" start is 0 and end is 17,
    // so 18 characters go and "md.sid=x;" remains.
    cookie.erase(start, end - start + 1);
    DBaseManager::getInstance()->addCookie(cookie);
    SettingsStore::setFingerprint("");
}

void CookieStore::clear() {
    m_cookie.clear();
    m_map.clear();
}

}  // namespace Medable
