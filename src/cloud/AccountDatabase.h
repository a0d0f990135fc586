// AccountDatabase: the signed-in account's encrypted session database, opened with the account
// password. A database is never deleted: another account's, one the accepted password cannot
// open, or the one left at sign-out is kept aside in the writable directory under its owner's
// name, and an account's own comes back at its next sign-in, online or offline. Keyed with the
// password the cloud last accepted on this machine, it is also what an offline sign-in is checked
// against: no password or hash of one is kept anywhere else.
//
//   AccountDatabase database;
//   database.open("ann@example.com", password);   // after the service accepted the sign-in
//   if (database.takeResyncNeeded()) ...;          // a new file: fill it from the cloud
//   database.signOut("ann@example.com");
//   database.openOffline("ann@example.com", password);   // no cloud: the kept database decides
#pragma once

#include <string>

namespace Medable {

class AccountDatabase {
public:
    bool isOpen() const { return m_open; }
    bool exists() const;
    // Opens `user`'s database keyed with `password`, or creates it; nothing when open already.
    void open(const std::string& user, const std::string& password);
    // Whether the last open had to start a new file because the old one refused the password
    // (changed elsewhere); cleared by asking.
    bool takeResyncNeeded();
    // Removes the account keys from the settings store and sets the database aside under its
    // owner's name, closed.
    void signOut(const std::string& user);
    // Closes the database in place and keeps it aside under its recorded owner's name (manual
    // sign-in required): it comes back at that account's next sign-in.
    void setAside();
    // Whether a database of `user` is on this machine, in place or kept aside.
    bool existsFor(const std::string& user) const;
    // An offline sign-in: `user`'s database, in place or brought back from aside, opened with
    // `password`. On success the database is open and `user` is its recorded owner. A password
    // that does not open it leaves every file where it was.
    bool openOffline(const std::string& user, const std::string& password);

    // The name `user`'s database is kept aside under.
    static std::string asideName(const std::string& user);

private:
    // Moves the closed database and its journals to `name` in the writable directory, and back.
    static void moveAside(const std::string& name);
    static void bringBack(const std::string& name);
    // Whether the database in place is `user`'s (its recorded owner, letters in any case).
    bool inPlaceIsOf(const std::string& user) const;

    bool m_open = false;
    bool m_resyncNeeded = false;
};

}  // namespace Medable
