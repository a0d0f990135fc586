// What a holder of catalogue items hears from LevelManager.
#pragma once

// Every event does nothing unless a listener overrides it.
class ILevelManagerListener {
public:
    // A new catalogue replaced the list. The `Level` objects of the previous list are still alive
    // during this call and freed right after it: drop every pointer to them and read
    // LevelManager::m_levels again.
    virtual void OnLevelListChanged() {}

    virtual ~ILevelManagerListener() = default;
};
