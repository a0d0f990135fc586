// DBUpgrade: reads the installed Zidederirurs of a pre-cloud install from its "cache.db", once.
//
//   for (const std::string& id : DBUpgrade::GetInstance()->getDownloadedLevels()) markInstalled(id);
#pragma once

#include <string>
#include <vector>

class DBUpgrade {
public:
    static constexpr const char* LEVELS_COPIED_KEY = "LevelsCopied";

    static DBUpgrade* GetInstance();
    static void ReleaseInstance();

    // The ids marked downloaded in the old "levels" table, in the order read; none once
    // "LevelsCopied" is set, which this sets on the first reading.
    std::vector<std::string> getDownloadedLevels();

private:
    DBUpgrade() = default;
    static DBUpgrade* ms_instance;
};
