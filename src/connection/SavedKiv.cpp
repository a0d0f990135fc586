#include "connection/SavedKiv.h"

#include "cloud/MedableManager.h"
#include "core/KivInterface.h"

#include <string>

bool SavedKiv::storeKivID(int kivID)
{
    Medable::MedableManager::GetInstance()->updateLocalSetting("kivid", std::to_string(kivID));
    return true;
}

void SavedKiv::forget()
{
    storeKivID(0);
}

int SavedKiv::storedKivID()
{
    return Medable::MedableManager::GetInstance()->getKivID();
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
    if (kivID != -1 && kivID == registeredKivID() && storedKivID() != kivID) {
        storeKivID(kivID);
    }
}
