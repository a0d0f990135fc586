// AccountDatabase: the signed-in account's encrypted session database, opened with the account
// password. A database that may hold sessions not yet in the cloud is never deleted: another
// account's, one the accepted password cannot open, or one left at sign-out with unsent sessions
// is kept aside in the writable directory, and an account's own comes back at its next sign-in.
//
//   AccountDatabase database(settings);
//   database.open("ann@example.com", password);   // after the service accepted the sign-in
//   if (database.takeResyncNeeded()) ...;          // a new file: fill it from the cloud
//   database.signOut("ann@example.com");
#pragma once

#include "storage/AccountSettings.h"

#include <string>

namespace Medable {

class AccountDatabase {
public:
    explicit AccountDatabase(AccountSettings& settings) : m_settings(settings) {}

    bool isOpen() const { return m_open; }
    bool exists() const;
    // Opens `user`'s database keyed with `password`, or creates it; nothing when open already.
    void open(const std::string& user, const std::string& password);
    // Whether the last open had to start a new file because the old one refused the password
    // (changed elsewhere); cleared by asking.
    bool takeResyncNeeded();
    // Removes the account keys from the settings store and the database from its place: kept
    // aside when it may hold unsent sessions (or could not be read to tell), deleted otherwise.
    void signOut(const std::string& user);

    // The name `user`'s database is kept aside under.
    static std::string asideName(const std::string& user);

private:
    // Moves the closed database and its journals to `name` in the writable directory, and back.
    static void moveAside(const std::string& name);
    static void bringBack(const std::string& name);

    AccountSettings& m_settings;
    bool m_open = false;
    bool m_resyncNeeded = false;
};

}  // namespace Medable
