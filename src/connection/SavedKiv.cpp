/*
 * Keeps one sensor id in the settings and compares it with the first entry of the bridge's
 * registered list, bringing the setting in line when followRegistered is told to.
 */
#include "connection/SavedKiv.h"

#include "core/KivInterface.h"
#include "storage/SettingsStore.h"

#include <string>

bool SavedKiv::storeKivID(int kivID)
{
    SettingsStore::setSavedKivId(kivID);
    return true;
}

void SavedKiv::forget()
{
    storeKivID(0);
}

int SavedKiv::storedKivID()
{
    return SettingsStore::savedKivId();
}

int SavedKiv::registeredKivID()
{
    KivInterface* kiv = KivInterface::getInstance(nullptr);
    int count = 0;
    if (kiv->getNumRegisteredKivs(count) != KivResultSuccess || count < 1) {
        return -1;
    }
    KivInfo info;
    kiv->getRegisteredKivInfo(0, info);  // an unreadable name still leaves the id
    return info.kivID;
}

void SavedKiv::followRegistered(int kivID)
{
    // -1 is ruled out first because registeredKivID also answers -1 when there is none.
    if (kivID != -1 && kivID == registeredKivID() && storedKivID() != kivID) {
        storeKivID(kivID);
    }
}
