/*
 * Runs the shared FileUtils against real files in a temporary directory and compares its answers.
 * The fixture makes that directory the resource root before each test and puts the former root and
 * search paths back afterwards, since the instance outlives the test. Bare names are resolved
 * through the search paths and that root, while the write, rename and remove tests pass full
 * paths. Failures are expected as return values, such as false, an empty string or -1.
 */
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the root is replaced below; TearDown hands both values back to the same
        // instance, or a later test in this process would look in a directory that belonged to
        // this one.
        saved = files.getSearchPaths();
        savedRoot = files.getDefaultResourceRootPath();
        files.setDefaultResourceRootPath(root.path());
    }
    void TearDown() override {
        files.setSearchPaths(saved);
        files.setDefaultResourceRootPath(savedRoot);
    }
    // Makes the parent folders first because an ofstream creates only the file. The stream is a
    // temporary, so it is closed at the end of the statement and the text can be read by the next
    // call.
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }

    FileUtils& files = FileUtils::getInstance();
    TempDir root{"fileutils"};
    std::vector<std::string> saved;
    std::string savedRoot;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    write("fonts/a.ttf", "fonts");
    write("res/a.ttf", "res");
    write("res/b.ttf", "res-b");
    write("c.ttf", "root");
    write("medable/res/countries.json", "nested");
    // a.ttf lies in both fonts and res, so this order decides: medable has none, fonts answers,
    // res is not reached. res/countries.json is found by joining it to medable.
    files.setSearchPaths({"medable", "fonts", "res"});

    struct Case { const char* name; std::string expected; const char* why; };
    const Case cases[] = {
        {"a.ttf", (root / "fonts/a.ttf").string(), "the first search path that has it wins"},
        {"b.ttf", (root / "res/b.ttf").string(), "later search paths are tried"},
        {"c.ttf", (root / "c.ttf").string(), "the root itself comes last"},
        {"res/countries.json", (root / "medable/res/countries.json").string(), "names may hold folders"},
        {"missing.ttf", "", "nothing found is an empty path"},
        {"", "", "an empty name finds nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(files.fullPathForFilename(c.name), c.expected) << c.why;
    EXPECT_EQ(files.fullPathForFilename("/no/such/file"), "/no/such/file") << "absolute paths pass unchanged";
    EXPECT_EQ(files.getStringFromFile("a.ttf"), "fonts");
    EXPECT_EQ(files.getStringFromFile("missing.ttf"), "");
    EXPECT_TRUE(files.getDataFromFile("missing.ttf").empty());
    EXPECT_TRUE(files.isFileExist("b.ttf"));
    EXPECT_FALSE(files.isFileExist("fonts")) << "a directory is not a file";
}

TEST_F(FileUtilsTest, WritableDirectoryOperations) {
    const std::string dir = (root / "w").string();
    // Passed without a trailing slash and expected back with one, so the lines below can append a
    // file name directly.
    files.setWritablePath(dir);
    const std::string writable = files.getWritablePath();
    EXPECT_EQ(writable, dir + "/");
    EXPECT_TRUE(files.isDirectoryExist(dir)) << "the writable directory is created";

    EXPECT_TRUE(files.writeStringToFile("one", writable + "f.txt"));
    EXPECT_TRUE(files.writeStringToFile("two", writable + "g.txt"));
    EXPECT_TRUE(files.renameFile(writable + "g.txt", writable + "f.txt")) << "rename replaces";
    EXPECT_EQ(files.getStringFromFile(writable + "f.txt"), "two");
    EXPECT_EQ(files.getFileSize(writable + "f.txt"), 3);
    EXPECT_FALSE(files.renameFile(writable + "gone.txt", writable + "f.txt"));
    EXPECT_EQ(files.getStringFromFile(writable + "f.txt"), "two") << "a failed rename leaves the target";

    // The folder a does not exist yet, so a/b has no parent; createDirectories then makes both
    // levels.
    EXPECT_FALSE(files.createDirectory(writable + "a/b")) << "one level only";
    EXPECT_TRUE(files.createDirectories(writable + "a/b"));
    EXPECT_TRUE(files.createDirectory(writable + "a")) << "an existing directory counts as created";
    EXPECT_FALSE(files.writeStringToFile("x", writable + "nowhere/x.txt"));
    // Bare names of one level: b inside a is not listed, g.txt went with the rename, and the
    // failed write made no nowhere folder.
    EXPECT_EQ(files.listFiles(writable), (std::vector<std::string>{"a", "f.txt"}));
    EXPECT_FALSE(files.removeFile(writable + "a")) << "removeFile does not remove directories";
    // a still holds b here, so the removal takes the contents along.
    EXPECT_TRUE(files.removeDirectory(writable + "a"));
    EXPECT_FALSE(files.isDirectoryExist(writable + "a"));
    EXPECT_FALSE(files.removeDirectory(writable + "a"));
    EXPECT_TRUE(files.removeFile(writable + "f.txt"));
    EXPECT_FALSE(files.removeFile(writable + "f.txt"));
}

TEST_F(FileUtilsTest, BadInputGivesTheNeutralAnswer) {
    write("dir/inside.txt", "x");
    write("plain.txt", "text");
    const std::string dir = (root / "dir").string();
    const std::string plain = (root / "plain.txt").string();
    const std::string missing = (root / "missing/deeper.txt").string();

    EXPECT_EQ(files.getStringFromFile(dir), "") << "a directory is read as nothing";
    EXPECT_TRUE(files.getDataFromFile(dir).empty());
    EXPECT_EQ(files.getFileSize(dir), -1);
    EXPECT_EQ(files.getStringFromFile(missing), "");
    EXPECT_EQ(files.getFileSize(missing), -1);

    struct Case { std::vector<std::string> listed; const char* why; };
    // The calls run while the array is built. The root holds dir and plain.txt here, so an empty
    // path that fell back to the root would list something.
    const Case listings[] = {
        {files.listFiles(missing), "a missing directory lists nothing"},
        {files.listFiles(plain), "a file is not a directory"},
        {files.listFiles(""), "an empty path lists nothing"},
    };
    for (const auto& c : listings) EXPECT_TRUE(c.listed.empty()) << c.why;

    EXPECT_FALSE(files.writeStringToFile("y", dir)) << "a directory cannot be overwritten as a file";
    EXPECT_FALSE(files.writeStringToFile("y", "")) << "no path, no write";
    EXPECT_FALSE(files.createDirectory(plain)) << "a file stands where the directory would be";
    EXPECT_FALSE(files.createDirectories(plain + "/sub"));
    EXPECT_FALSE(files.removeDirectory(plain)) << "removeDirectory leaves files alone";
    EXPECT_FALSE(files.renameFile(plain, dir)) << "a file never replaces a directory";
    EXPECT_FALSE(files.renameFile(plain, ""));
    EXPECT_EQ(files.getStringFromFile(plain), "text") << "every refusal left the file as it was";
    // Shows that neither the write nor the rename aimed at dir replaced or emptied it.
    EXPECT_TRUE(fs::exists(root / "dir/inside.txt"));
}

TEST_F(FileUtilsTest, RemovingADirectoryNeverFollowsLinksOutOfIt) {
    write("outside/keep.txt", "keep");
    write("doomed/inner/file.txt", "x");
    // The link sits inside the doomed tree but points outside it; removal has to delete the link
    // itself, since descending through it would take keep.txt.
    fs::create_directory_symlink(root / "outside", root / "doomed/inner/link");
    EXPECT_TRUE(files.removeDirectory((root / "doomed").string()));
    EXPECT_FALSE(fs::exists(root / "doomed"));
    EXPECT_TRUE(fs::exists(root / "outside/keep.txt"));
    EXPECT_FALSE(files.removeDirectory(""));
    EXPECT_FALSE(files.removeFile(""));
    EXPECT_EQ(files.getFileSize(""), -1);
}

}  // namespace
