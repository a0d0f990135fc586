/*
 * Creates the one account manager on demand and wires its parts together, while the settings calls
 * go straight to SettingsStore. configure only stores values; the constructor turns them into the
 * endpoint, so configure must run before the first GetInstance, or before the next one after
 * ReleaseInstance.
 */
#include "cloud/MedableManager.h"

#include "cloud/UserInfo.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

namespace Medable {

MedableManager* MedableManager::ms_instance = nullptr;
std::string MedableManager::ms_configHost;
std::string MedableManager::ms_configKey;
std::string MedableManager::ms_configPortal;
std::string MedableManager::ms_medableApiUrlBase;
std::string MedableManager::ms_medableApiUrlFull;
std::string MedableManager::ms_medableApiKey;
std::string MedableManager::ms_webviewUrl;
const char* const MedableManager::ms_medableLanguageFile = "medable/res/medableStrings.json";

// ---- Lifetime and settings ----

MedableManager* MedableManager::GetInstance() {
    if (!ms_instance) {
        ms_instance = new MedableManager();
    }
    return ms_instance;
}

void MedableManager::ReleaseInstance() {
    // The pointer is cleared after the delete, so it still names the manager while the destructor
    // runs; subscriptions that go later find null and do nothing.
    delete ms_instance;
    ms_instance = nullptr;
}

void MedableManager::configure(const std::string& host, const std::string& clientKey, const std::string& portalUrl) {
    // The configuration may give the whole API address: its host is what lies between.
    std::string name = host;
    const std::string scheme = "https://";
    const std::string path = "/kivcloud/v2";
    if (name.rfind(scheme, 0) == 0) name.erase(0, scheme.size());
    while (!name.empty() && name.back() == '/') name.pop_back();
    // Trailing slashes went first so that the path is really last: "host:48443/kivcloud/v2/" ends
    // as "host:48443". The size check keeps the unsigned subtraction from wrapping on a shorter
    // name.
    if (name.size() >= path.size() && name.compare(name.size() - path.size(), path.size(), path) == 0) {
        name.erase(name.size() - path.size());
    }
    ms_configHost = name;
    ms_configKey = clientKey;
    ms_configPortal = portalUrl;
}

void MedableManager::SetMedableApiUrlAndKey(const std::string& host, const std::string& path, const std::string& key,
                                            const std::string& portalUrl) {
    ms_medableApiUrlBase = host;
    // Host and path are joined with nothing between, so the path must start with "/" and the host
    // must carry no scheme.
    ms_medableApiUrlFull = "https://" + host + path;
    ms_medableApiKey = key;
    ms_webviewUrl = portalUrl;
}

MedableManager::MedableManager() {
    SetMedableApiUrlAndKey(ms_configHost, "/kivcloud/v2", ms_configKey, ms_configPortal);
    // The requests are given these; the class-wide values only mirror them for other readers.
    channel.setEndpoint(ms_medableApiUrlFull, ms_medableApiKey);
    // sync is built from account, so account can be told of it only here, once both exist.
    account.setSync(&sync);
    LanguageManager::GetInstance()->addLanguageFile(ms_medableLanguageFile);
    UserInfo::getInstance();
    DBaseManager::getInstance()->createSettingsDB();
}

Subscription MedableManager::subscribe(IMedableListener* listener) {
    // A null listener yields an empty subscription and nothing is registered.
    if (!listener) return {};
    AddListener(listener);
    // Whichever manager lives when the subscription goes lets the listener go.
    return Subscription([listener] {
        if (ms_instance) ms_instance->RemoveListener(listener);
    });
}

MedableManager::~MedableManager() {
    // Pairs with the getInstance in the constructor. This body runs before the members are
    // destroyed, so UserInfo is released ahead of them.
    UserInfo::releaseInstance();
}

std::string MedableManager::asideDatabaseName(const std::string& user) {
    return AccountDatabase::asideName(user);
}

// ---- Settings ----

std::string MedableManager::getAccUsername() {
    return SettingsStore::username();
}

bool MedableManager::prevLoggedIn() {
    return SettingsStore::prevLoggedIn();
}

void MedableManager::setPrevLoggedIn(const std::string& text) {
    SettingsStore::setPrevLoggedIn(text);
}

int MedableManager::getKivID() {
    return SettingsStore::savedKivId();
}

void MedableManager::updateLocalSetting(const std::string& key, const std::string& value) {
    SettingsStore::setLocalSetting(key, value);
}

std::string MedableManager::retrieveLocalSetting(const std::string& key) {
    return SettingsStore::getLocalSetting(key);
}

void MedableManager::removeLocalSetting(const std::string& key) {
    SettingsStore::removeLocalSetting(key);
}

}  // namespace Medable
