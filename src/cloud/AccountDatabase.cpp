#include "cloud/AccountDatabase.h"

#include "cloud/MedableRequest.h"
#include "cloud/TextChecks.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/Clock.h>
#include <engine/base/FileUtils.h>

namespace Medable {

namespace {

constexpr const char* kSuffixes[] = {"", "-journal", "-wal", "-shm"};

std::string writable() {
    return engine::FileUtils::getInstance().getWritablePath();
}

bool ownerKnown(const std::string& owner) {
    return !owner.empty() && owner != "0";
}

}  // namespace

std::string AccountDatabase::asideName(const std::string& user) {
    if (!ownerKnown(user)) {
        return "cacheEnc-unknown-" + std::to_string(engine::Clock::nowMs()) + ".db";
    }
    return "cacheEnc-" + MedableRequest::UrlEncode(TextChecks::lowerCase(user), true) + ".db";
}

void AccountDatabase::moveAside(const std::string& name) {
    auto& files = engine::FileUtils::getInstance();
    const std::string from = writable() + DBaseManager::ms_dbFile;
    const std::string to = writable() + name;
    for (const char* suffix : kSuffixes) {
        if (files.isFileExist(from + suffix)) files.renameFile(from + suffix, to + suffix);
    }
}

void AccountDatabase::bringBack(const std::string& name) {
    auto& files = engine::FileUtils::getInstance();
    const std::string aside = writable() + name;
    const std::string path = writable() + DBaseManager::ms_dbFile;
    if (!files.isFileExist(aside)) return;
    for (const char* suffix : kSuffixes) {
        if (files.isFileExist(aside + suffix)) files.renameFile(aside + suffix, path + suffix);
    }
}

bool AccountDatabase::exists() const {
    return DBaseManager::getInstance()->isEncryptedDbCreated();
}

void AccountDatabase::open(const std::string& user, const std::string& password) {
    if (m_open) {
        return;
    }
    auto* db = DBaseManager::getInstance();
    const std::string owner = SettingsStore::username();
    if (db->isEncryptedDbCreated() && user != owner) {
        // Another account's database, or one whose owner was never recorded and that this
        // password does not open: kept aside under its owner's name, since it may hold sessions
        // that have not reached the cloud.
        if (ownerKnown(owner) || !db->openAndDecrypt(password)) {
            db->closeEncryptedDB();
            moveAside(asideName(owner));
        } else {
            m_open = true;
            return;
        }
    }
    if (!db->isEncryptedDbCreated()) {
        // This account's database kept aside earlier comes back, with what it still has to send.
        bringBack(asideName(user));
    }
    if (db->isEncryptedDbCreated()) {
        m_open = db->openAndDecrypt(password);
        if (m_open) {
            return;
        }
        // The service accepted the password but the file refuses it: it was changed elsewhere.
        // The old file keeps its unsent sessions under the old password; a new one is filled
        // from the cloud after the sign-in.
        db->closeEncryptedDB();
        moveAside("cacheEnc-" + MedableRequest::UrlEncode(user, true) + "-unreadable-" +
                  std::to_string(engine::Clock::nowMs()) + ".db");
        m_resyncNeeded = true;
    }
    m_open = db->createEncryptedDB(password);
}

bool AccountDatabase::takeResyncNeeded() {
    const bool needed = m_resyncNeeded;
    m_resyncNeeded = false;
    return needed;
}

void AccountDatabase::signOut(const std::string& user) {
    auto* db = DBaseManager::getInstance();
    // The account's database stays on the machine, kept aside under its owner's name: sessions
    // that could not be sent wait there (with their events files) until the account signs in
    // again, and the player can still sign in offline with the password it is keyed with.
    if (db->isEncryptedDbCreated()) {
        std::string owner = SettingsStore::username();
        if (!ownerKnown(owner)) owner = user;
        db->closeEncryptedDB();
        moveAside(asideName(owner));
    }
    db->removeItemsOnLogout();
    m_open = false;
}

void AccountDatabase::setAside() {
    auto* db = DBaseManager::getInstance();
    db->closeEncryptedDB();
    m_open = false;
    if (db->isEncryptedDbCreated()) moveAside(asideName(SettingsStore::username()));
}

bool AccountDatabase::inPlaceIsOf(const std::string& user) const {
    const std::string owner = SettingsStore::username();
    return ownerKnown(owner) && ownerKnown(user) &&
           TextChecks::lowerCase(owner) == TextChecks::lowerCase(user);
}

bool AccountDatabase::existsFor(const std::string& user) const {
    if (!ownerKnown(user)) return false;
    if (exists() && inPlaceIsOf(user)) return true;
    return engine::FileUtils::getInstance().isFileExist(writable() + asideName(user));
}

bool AccountDatabase::openOffline(const std::string& user, const std::string& password) {
    auto* db = DBaseManager::getInstance();
    if (!ownerKnown(user)) return false;
    if (db->isEncryptedDbCreated() && inPlaceIsOf(user)) {
        m_open = db->openAndDecrypt(password);
        return m_open;
    }
    const std::string kept = asideName(user);
    if (!engine::FileUtils::getInstance().isFileExist(writable() + kept)) return false;
    // Another account's database in place goes aside first; it comes back if the password fails.
    const std::string owner = SettingsStore::username();
    const bool otherInPlace = db->isEncryptedDbCreated();
    const std::string otherName = asideName(ownerKnown(owner) ? owner : "");
    if (otherInPlace) {
        db->closeEncryptedDB();
        moveAside(otherName);
    }
    bringBack(kept);
    m_open = db->openAndDecrypt(password);
    if (!m_open) {
        db->closeEncryptedDB();
        moveAside(kept);
        if (otherInPlace) bringBack(otherName);
        return false;
    }
    SettingsStore::setUsername(TextChecks::lowerCase(user));
    return true;
}

}  // namespace Medable
