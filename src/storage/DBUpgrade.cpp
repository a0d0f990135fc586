/*
 * Reads the ids of downloaded levels from the old "cache.db" a single time. The flag kept in
 * SettingsStore decides whether the query runs, so later calls return an empty list.
 */
#include "storage/DBUpgrade.h"

#include "storage/SettingsStore.h"
#include "storage/SqlConnection.h"

#include <engine/base/FileUtils.h>

DBUpgrade* DBUpgrade::ms_instance = nullptr;

DBUpgrade* DBUpgrade::GetInstance() {
    if (!ms_instance) ms_instance = new DBUpgrade();
    return ms_instance;
}

void DBUpgrade::ReleaseInstance() {
    delete ms_instance;
    ms_instance = nullptr;
}

std::vector<std::string> DBUpgrade::getDownloadedLevels() {
    std::vector<std::string> ids;
    SqlConnection old;
    // Read only: a missing file must not be created empty by the look.
    old.open(engine::FileUtils::getInstance().getWritablePath() + "cache.db", SqlConnection::OpenMode::ReadOnly);
    if (!SettingsStore::levelsCopied()) {
        {
            // The inner scope ends the statement's life before the connection it belongs to is
            // closed.
            SqlConnection::Statement rows = old.query("SELECT uniquename FROM levels WHERE downloaded=1;");
            while (rows.step()) ids.push_back(rows.columnText(0));
        }
        SettingsStore::setLevelsCopied();
    }
    old.close();
    return ids;
}
