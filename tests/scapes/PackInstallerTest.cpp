#include "ZipFixture.h"
#include "shell/ui/AppUtils.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace {

class PackInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writable = top / "writable";
        fs::create_directories(writable / "downloads");
        engine::FileUtils::getInstance().setWritablePath(writable.string());
    }

    std::string zip(const std::string& packName, const std::vector<testzip::Entry>& entries) {
        const std::string relative = "downloads/" + packName + ".zip";
        EXPECT_TRUE(testzip::write((writable / relative).string(), entries));
        return relative;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every regular file or link below `dir`, relative to it.
    static std::vector<std::string> tree(const fs::path& dir) {
        std::vector<std::string> names;
        if (!fs::exists(dir)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            names.push_back(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir top{"installer"};
    fs::path writable;
};

TEST_F(PackInstallerTest, InstallsFoldersAndFilesThenDeletesTheZip) {
    std::string large(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (auto& c : large) c = static_cast<char>(random());  // incompressible, many chunks
    const std::string path = zip("forest", {{"forest/", ""},
                                            {"forest/a.png", "png bytes"},
                                            {"forest/sheets/b.plist", "<plist/>"},
                                            {"forest/deep/er/still/c.bin", large},
                                            {"forest/forestTriggers.json", "{}"}});
    ASSERT_TRUE(AppUtils::uncompressFile(path));
    const fs::path installed = writable / "Zidederirurs";
    EXPECT_EQ(tree(installed), (std::vector<std::string>{
                                   "forest/", "forest/a.png", "forest/deep/", "forest/deep/er/", "forest/deep/er/still/",
                                   "forest/deep/er/still/c.bin", "forest/forestTriggers.json", "forest/sheets/",
                                   "forest/sheets/b.plist"}));
    EXPECT_EQ(read(installed / "forest/a.png"), "png bytes");
    EXPECT_EQ(read(installed / "forest/deep/er/still/c.bin"), large);
    EXPECT_FALSE(fs::exists(writable / path)) << "the zip is deleted after a whole install";
}

TEST_F(PackInstallerTest, ReinstallingReplacesFilesInPlace) {
    ASSERT_TRUE(AppUtils::uncompressFile(zip("lake", {{"lake/a.txt", "first version, longer"}})));
    ASSERT_TRUE(AppUtils::uncompressFile(zip("lake", {{"lake/a.txt", "second"}})));
    EXPECT_EQ(read(writable / "Zidederirurs/lake/a.txt"), "second");
}

TEST_F(PackInstallerTest, RefusesEntriesThatWouldLeaveThePacksFolder) {
    struct Case {
        std::vector<testzip::Entry> entries;
        const char* why;
    };
    const Case cases[] = {
        {{{"forest/ok.txt", "ok"}, {"forest/../../escaped.txt", "x"}}, "a \"..\" segment"},
        {{{"../escaped.txt", "x"}}, "\"..\" first"},
        {{{"/tmp/escaped.txt", "x"}}, "an absolute name"},
        {{{"forest\\..\\..\\escaped.txt", "x"}}, "backslashes"},
        {{{"other/escaped.txt", "x"}}, "another pack's folder"},
        {{{"thumbnails/escaped.png", "x"}}, "a folder that is not the pack's"},
        {{{"forest/link", "../../..", true}, {"forest/link/escaped.txt", "x"}}, "a symbolic link entry"},
        {{{"forest/./a.txt", "x"}}, "a \".\" segment"},
        {{{"forest//a.txt", "x"}}, "an empty segment"},
        {{{"forest/" + std::string(600, 'n'), "x"}}, "a name longer than the name buffer"},
        {{}, "an archive without entries"},
        {{{"", "x"}}, "an entry without a name"},
        {{{"forest/", ""}, {"forest/empty/", ""}}, "an archive that writes no file"},
    };
    for (const auto& c : cases) {
        fs::remove_all(writable / "Zidederirurs");
        const std::string path = zip("forest", c.entries);
        EXPECT_FALSE(AppUtils::uncompressFile(path)) << c.why;
        EXPECT_TRUE(fs::exists(writable / path)) << c.why << ": the zip stays after a failure";
        for (const auto& name : tree(top.path())) {
            EXPECT_TRUE(name.rfind("writable/Zidederirurs/forest", 0) == 0 || name.rfind("writable/downloads", 0) == 0 ||
                        name == "writable/" || name == "writable/Zidederirurs/")
                << c.why << ": wrote " << name;
        }
        EXPECT_FALSE(fs::exists(top / "escaped.txt")) << c.why;
    }
}

TEST_F(PackInstallerTest, ALinkPlantedInThePacksFolderIsNotFollowed) {
    fs::create_directories(writable / "Zidederirurs/forest");
    fs::create_directories(top / "elsewhere");
    fs::create_directory_symlink(top / "elsewhere", writable / "Zidederirurs/forest/sheets");
    fs::create_symlink(top / "elsewhere/target.txt", writable / "Zidederirurs/forest/file.txt");
    EXPECT_FALSE(AppUtils::uncompressFile(zip("forest", {{"forest/sheets/b.plist", "x"}})));
    EXPECT_FALSE(AppUtils::uncompressFile(zip("forest", {{"forest/file.txt", "x"}})));
    EXPECT_TRUE(tree(top / "elsewhere").empty());
}

TEST_F(PackInstallerTest, ACorruptEntryIsAFailureNotAnInstall) {
    std::string body(20000, '\0');
    std::mt19937 random(3);
    for (auto& c : body) c = static_cast<char>(random());
    const std::string path = zip("forest", {{"forest/a.txt", "fine"}, {"forest/b.txt", body}});
    // Flip a byte inside the second entry's compressed data: the CRC check at its end must catch it.
    std::string bytes = read(writable / path);
    const size_t at = bytes.find("forest/b.txt") + 200;
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    std::ofstream(writable / path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(AppUtils::uncompressFile(path));
    EXPECT_TRUE(fs::exists(writable / path));
}

TEST_F(PackInstallerTest, ANameHoldingANulIsRefused) {
    // "forest/a.txt\0.png" would be cut at the NUL and written under another name.
    const std::string path = zip("forest", {{"forest/a.txtX.png", "x"}});
    std::string bytes = read(writable / path);
    for (size_t at = bytes.find("a.txtX"); at != std::string::npos; at = bytes.find("a.txtX", at)) bytes[at + 5] = '\0';
    std::ofstream(writable / path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(AppUtils::uncompressFile(path));
    EXPECT_FALSE(fs::exists(writable / "Zidederirurs/forest/a.txt"));
    EXPECT_TRUE(fs::exists(writable / path));
}

TEST_F(PackInstallerTest, MissingOrUnreadableArchives) {
    EXPECT_FALSE(AppUtils::uncompressFile("downloads/none.zip"));
    std::ofstream(writable / "downloads/junk.zip") << "this is not a zip archive";
    EXPECT_FALSE(AppUtils::uncompressFile("downloads/junk.zip"));
    EXPECT_FALSE(AppUtils::uncompressFile(""));
}

}  // namespace
