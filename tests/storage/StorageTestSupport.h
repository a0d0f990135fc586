// A fresh writable directory per test, with the settings store and the session database closed
// again afterwards, and small helpers shared by the storage tests.
#pragma once

#include <cstdint>

#include "storage/DBaseManager.h"
#include "storage/KivSession.h"
#include "storage/LocalStorageUpgrade.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory changes before the closing, so that whatever is opened from here on is
        // looked up in this test's directory.
        engine::FileUtils::getInstance().setWritablePath(m_dir);
        engine::LocalStorage::close();
        Medable::DBaseManager::getInstance()->closeEncryptedDB();
    }

    void TearDown() override {
        // Both stores are closed here because m_temp is destroyed only after TearDown.
        Medable::DBaseManager::getInstance()->closeEncryptedDB();
        engine::LocalStorage::close();
        LocalStorageUpgrade::ReleaseInstance();
    }

    // Nothing is put between the two parts, so the writable path has to end in a separator.
    std::string path(const std::string& name) const { return engine::FileUtils::getInstance().getWritablePath() + name; }

    // A file that cannot be opened gives an empty text, not a failure.
    std::string fileBytes(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Returns the nine permission bits, or 0 if the file cannot be examined, so a comparison with
    // 0600 fails for a missing file.
    unsigned permissions(const std::string& name) const {
        struct stat info {};
        if (stat(path(name).c_str(), &info) != 0) return 0;
        return info.st_mode & 0777;
    }

    // The event counts come in the order relax, stress, steady; swapped ints compile without
    // complaint.
    static Medable::KivSession session(std::int64_t startTime, int relax, int stress, int steady, int duration = 60000,
                                       double score = 500.0, const std::string& id = "") {
        Medable::KivSession s;
        s.id = id;
        s.startTime = startTime;
        s.duration = duration;
        s.score = score;
        s.numRelaxEvents = relax;
        s.numStressEvents = stress;
        s.numSteadyEvents = steady;
        return s;
    }

    TempDir m_temp{"storage"};
    // Refers into m_temp, so it must be declared after it.
    const std::string& m_dir = m_temp.path();
};
