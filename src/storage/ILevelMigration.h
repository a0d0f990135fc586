// ILevelMigration: what the storage upgrade needs of the Zidederirur catalogue.
#pragma once

#include <string>

class ILevelMigration {
public:
    virtual ~ILevelMigration() = default;
    // Marks the catalogue item `id` installed or not, and saves the catalogue.
    virtual void setLevelDownload(const std::string& id, bool downloaded) = 0;
    // Carries the installed Zidederirurs of a pre-cloud install over, then deletes its database.
    virtual void migrateOldLevels() = 0;
};
