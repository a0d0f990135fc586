// SessionArchive: every session of a session database on disk, read whole and oldest first, with
// the events kept for the ones that wait for upload; for the export of the player's own data. The
// file is opened read-only, never changed.
//
//   std::vector<SessionArchive::Entry> sessions;
//   std::string error;
//   if (!SessionArchive::read(dataDir, password, &sessions, &error)) fail(error);
#pragma once

#include "storage/KivSession.h"

#include <cstdint>
#include <string>
#include <vector>

class SessionArchive {
public:
    struct Entry {
        std::int64_t startTime = 0;
        std::int64_t duration = 0;
        std::int64_t score = 0;
        std::int64_t relax = 0, stress = 0, steady = 0;
        int sessionLength = -1;  // 0 short, 1 medium, 2 long; -1 not recorded
        std::string cloudId;
        std::vector<Medable::KivSession::KivEvent> events;
    };

    // False with the reason when `dir` holds no session database or `password` does not open it.
    static bool read(const std::string& dir, const std::string& password, std::vector<Entry>* sessions,
                     std::string* error);
};
