// SettingsStore: the program's small persistent preferences and flags, as text values by key in the
// engine's key-value store, plus the Zidederirur the play scene opens next (kept in memory only).
//
//   SettingsStore::initSettingsDB(levelManager);          // once, at start-up
//   SettingsStore::setLocalSetting("AudioEnabled", 0);
//   const bool audio = SettingsStore::getLocalSetting("AudioEnabled") == "1";
#pragma once

#include "storage/User.h"

#include <string>

class ILevelMigration;

class SettingsStore {
public:
    // An absent key reads as the empty text. Integers are stored as decimal text and read by their
    // leading digits.
    static std::string getLocalSetting(const std::string& key);
    static void setLocalSetting(const std::string& key, const std::string& value);
    static void setLocalSetting(const std::string& key, int value);
    static void removeLocalSetting(const std::string& key);
    static void setDifficultyLevel(int level);
    static int getDifficultyLevel();
    static void setThumbnailUpdateTime(int time);
    static int getThumbnailUpdateTime();
    static bool isThumbnailUpdateRequired(int time);
    // Named accessors: every key the program keeps is read and written through one of these, so
    // each key is spelled once, here.
    // The signed-in account's user name ("medableUsername"); empty or "0" when none is known.
    static std::string username();
    static void setUsername(const std::string& name);
    // "HasPrevLoggedIn": true exactly when it is "true".
    static bool prevLoggedIn();
    static void setPrevLoggedIn(const std::string& text);
    // "HasPrevLoggedIn" is exactly "false" (as seeded): no sign-in on this device since.
    static bool firstLaunchOnDevice();
    // The cloud cookie kept here before the session database is open ("cookie"), and the
    // fingerprint of the verified location ("fingerprint"); the one of a signed-out account is
    // kept under its name.
    static std::string cookie();
    static void setCookie(const std::string& text);
    static void removeCookie();
    static std::string fingerprint();
    static void setFingerprint(const std::string& value);
    static std::string keptFingerprint(const std::string& user);
    static void setKeptFingerprint(const std::string& user, const std::string& value);
    // The saved sensor's id ("kivid"): its leading decimal digits, 0 for none.
    static int savedKivId();
    static void setSavedKivId(int kivId);
    // Offline sign-in attempts left ("offlineLoginAttempts"), as text.
    static std::string offlineLoginAttempts();
    static void setOfflineLoginAttempts(const std::string& text);
    static void setPasswordSavePrompt(const std::string& text);
    // "LastLoginUsedSharedCreds": "true"/"false".
    static std::string lastLoginUsedSharedCreds();
    static void setLastLoginUsedSharedCreds(const std::string& text);
    // The catalogue as JSON text ("levels"); empty before it was first saved.
    static std::string catalogue();
    static void setCatalogue(const std::string& text);
    // "AudioEnabled": music is on unless it is "0"; the options' toggle shows on only for "1".
    static bool audioEnabled();
    static bool audioToggleOn();
    static void setAudioEnabled(bool on);
    // "InfoGuideEnabled": the first-run guide is still to be shown ("1").
    static bool infoGuideEnabled();
    static void setInfoGuideEnabled(bool enabled);
    // "displayKivHubPrompt": the companion-app prompt is still to be shown ("1").
    static bool kivHubPromptPending();
    static void setKivHubPromptShown();
    // "LevelsCopied": the pre-cloud install's Zidederirurs were carried over; "LocalStorageUpgraded":
    // the intermediate install's settings were.
    static bool levelsCopied();
    static void setLevelsCopied();
    static bool upgradeDone();
    static void setUpgradeDone();
    // The chosen language code ("langCode"), such as "en_GB"; empty before one was chosen.
    static std::string languageCode();
    static void setLanguageCode(const std::string& code);
    // Removes the account's keys, at sign-out.
    static void removeAccountKeys();

    // Writes `value` only when `key` is absent; a key holding the empty text is left alone.
    static void addItemToDB(const std::string& key, const std::string& value);
    // Start-up, after the catalogue is loaded: opens the store, carries an older install's settings
    // and installed Zidederirurs over (into `levels`), then writes the defaults still absent.
    static void initSettingsDB(ILevelMigration& levels);

    // Opens the store under `path` (no effect when one is open). A file that is not a sound store is
    // kept aside beside it, named in the log, and a new store is made: the device's identity it
    // held is not thrown away unseen.
    static void openStore(const std::string& path);

    // The Zidederirur the play scene opens next (its folder name); kept in memory only.
    static void setLevelToLoad(const std::string& name);
    static std::string getLevelToLoad();
    static std::string m_levelToLoad;

    // The signed-in account's first name and user icon, from the session database.
    static User getUser();
};
