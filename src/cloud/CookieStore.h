// CookieStore: the account's cloud cookie ("md.sid", "md.fingerprint", "md.goods"), as text for the
// requests and as a map, and where it is kept: in the session database once it is open, in the
// settings store before (after a sign-up), with the fingerprint in the settings store for good.
//
//   CookieStore cookies;
//   cookies.read(dbOpen);                     // before a request
//   send(..., cookies.text());
//   cookies.mergeIntoDatabase(received);      // a sign-in answered
#pragma once

#include <map>
#include <string>

namespace Medable {

class CookieStore {
public:
    using CookieMap = std::map<std::string, std::string>;

    const std::string& text() const { return m_cookie; }
    const CookieMap& map() const { return m_map; }

    // Fills the text when empty: from the database when open, else the settings store's cookie,
    // else the stored fingerprint alone.
    void read(bool databaseOpen);
    // A cookie the settings store still holds moves into the open database.
    void copySettingsCookieToDatabase();
    // A signed-in answer's cookies, merged with the stored ones, kept in the open database; the
    // fingerprint goes to the settings store too.
    void mergeIntoDatabase(const CookieMap& received);
    // A sign-up's cookies, merged with the settings store's, kept there (no database yet).
    void mergeIntoSettings(const CookieMap& received);
    // Writes the text unchanged to the settings store's "cookie".
    void writeToSettings(const std::string& text);
    // "md.fingerprint=" + the map's fingerprint, else the one the settings store keeps (empty
    // when none) + ";".
    std::string fingerprint() const;
    // Forgets the text (read() fills it again).
    void resetText() { m_cookie.clear(); }
    // Forgets text and map, at sign-out.
    void clear();

    // The fingerprint of the location `user` verified on this machine outlives a sign-out, kept
    // under the account's name, so its next sign-in here is not asked for a mailed code again.
    void keepFingerprintOf(const std::string& user);
    // A sign-in of `user` about to send no fingerprint sends the one kept for it instead.
    void recallFingerprintOf(const std::string& user);

    // Received cookies merged with the stored ones (the settings store's when `fromSettings`, else
    // the session database's) into "md.fingerprint", "md.goods" and "md.sid"; a stored value is
    // kept only when it equals the received fingerprint.
    static CookieMap mergedWithStored(const CookieMap& received, bool fromSettings);
    // Takes the fingerprint out of the database's cookie and empties the stored one: the next
    // sign-in is asked for a mailed code again.
    static void removeStoredFingerprint();

private:
    std::string m_cookie;
    CookieMap m_map;
};

}  // namespace Medable
