/*
 * Follows TempDir objects through their whole life: created apart and owner-only, emptied but kept
 * by clear(), then deleted with their contents by the destructor.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(TempDirTest, EachIsFreshPrivateAndGoesWithEverythingInIt) {
    // Outlives the inner block, because the path is needed after the destructors have run.
    std::string kept;
    {
        TempDir first("tempdir");
        TempDir second("tempdir");
        EXPECT_NE(first.path(), second.path());
        ASSERT_TRUE(fs::is_directory(first.path()));
        EXPECT_TRUE(fs::is_empty(first.path()));
        EXPECT_EQ(fs::path(first.path()).filename().string().rfind("zindle-tempdir-", 0), 0u) << first.path();
        struct stat info {};
        ASSERT_EQ(stat(first.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "other users may not look in";

        fs::create_directories(first / "a/b");
        std::ofstream(first / "a/b/file.txt") << "x";
        first.clear();
        EXPECT_TRUE(fs::is_directory(first.path()));
        EXPECT_TRUE(fs::is_empty(first.path()));

        // clear() has just emptied the directory, so it is filled again to give the destructor a
        // tree to remove.
        fs::create_directories(first / "c");
        std::ofstream(first / "c/file.txt") << "y";
        kept = first.path();
    }
    EXPECT_FALSE(fs::exists(kept)) << "removed with its contents";
}

}  // namespace
