/*
 * Builds small zip archives in a temporary folder, installs them, and then compares the folder
 * tree, the files' contents and the zip itself with what should be there. Most tests go through
 * AppUtils::uncompressFile with a path relative to the writable folder; those that need their own
 * limits, a progress callback or a cancel flag call installPack directly. Two outcomes recur: a
 * whole install puts the pack's folder in place and deletes the zip, a refused one returns false.
 * Damaged or lying archives are made by writing a valid zip first and then patching its bytes on
 * disk.
 */
#include "ZipFixture.h"
#include "scapes/PackInstaller.h"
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
    // The writable folder is one level below the temporary one, so that a file climbing out of it
    // still lands where the tests can find it. The downloads folder has to exist before zip()
    // writes into it.
    void SetUp() override {
        writable = top / "writable";
        fs::create_directories(writable / "downloads");
        engine::FileUtils::getInstance().setWritablePath(writable.string());
    }

    // Returns the path relative to the writable folder, the form uncompressFile takes. The zip's
    // file name is the only thing that tells uncompressFile which pack it holds, so packName must
    // match the top folder of the entries unless a test wants a mismatch. A second call with the
    // same name replaces the earlier archive.
    std::string zip(const std::string& packName, const std::vector<testzip::Entry>& entries) {
        const std::string relative = "downloads/" + packName + ".zip";
        EXPECT_TRUE(testzip::write((writable / relative).string(), entries));
        return relative;
    }
    // A file that is missing reads as an empty string, so a comparison with expected contents
    // fails instead of throwing.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every regular file or link below `dir`, relative to it.
    static std::vector<std::string> tree(const fs::path& dir) {
        std::vector<std::string> names;
        // A folder that was never created and one left empty give the same answer, so checks for
        // "nothing left" accept either.
        if (!fs::exists(dir)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            // Folders are listed too, with a slash at the end, so a leftover empty folder shows up
            // in the comparisons.
            names.push_back(fs::relative(entry.path(), dir).string() + (entry.is_directory() ? "/" : ""));
        }
        // Directory iteration has no fixed order; sorting makes the list comparable with a written
        // one.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir top{"installer"};
    fs::path writable;
};

TEST_F(PackInstallerTest, InstallsFoldersAndFilesThenDeletesTheZip) {
    // 3 MiB and 17 bytes, 3145745 in all: the odd tail leaves a last read that does not fill a
    // power-of-two buffer.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    for (auto& c : large) c = static_cast<char>(random());  // incompressible, many chunks
    const std::string path = zip("forest", {{"forest/", ""},
                                            {"forest/a.png", "png bytes"},
                                            {"forest/sheets/b.plist", "<plist/>"},
                                            {"forest/deep/er/still/c.bin", large},
                                            {"forest/forestTriggers.json", "{}"}});
    ASSERT_TRUE(AppUtils::uncompressFile(path));
    const fs::path installed = writable / "Zidederirurs";
    // The archive names only "forest/" as a folder of its own; deep/, er/, still/ and sheets/ must
    // be made from the paths of the files in them.
    EXPECT_EQ(tree(installed), (std::vector<std::string>{
                                   "forest/", "forest/a.png", "forest/deep/", "forest/deep/er/", "forest/deep/er/still/",
                                   "forest/deep/er/still/c.bin", "forest/forestTriggers.json", "forest/sheets/",
                                   "forest/sheets/b.plist"}));
    EXPECT_EQ(read(installed / "forest/a.png"), "png bytes");
    EXPECT_EQ(read(installed / "forest/deep/er/still/c.bin"), large);
    EXPECT_FALSE(fs::exists(writable / path)) << "the zip is deleted after a whole install";
}

TEST_F(PackInstallerTest, ReinstallingReplacesFilesInPlace) {
    ASSERT_TRUE(AppUtils::uncompressFile(
        zip("lake", {{"lake/a.txt", "first version, longer"}, {"lake/old.txt", "x"}, {"lake/lakeTriggers.json", "{}"}})));
    ASSERT_TRUE(AppUtils::uncompressFile(zip("lake", {{"lake/a.txt", "second"}, {"lake/lakeTriggers.json", "{}"}})));
    // The second text is shorter than the first, so a file overwritten without being cut would
    // still show the old tail.
    EXPECT_EQ(read(writable / "Zidederirurs/lake/a.txt"), "second");
    EXPECT_FALSE(fs::exists(writable / "Zidederirurs/lake/old.txt")) << "the new pack replaces the old one whole";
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
        // Each case starts without any installed pack, so whatever the listing below shows was
        // written by this case.
        fs::remove_all(writable / "Zidederirurs");
        const std::string path = zip("forest", c.entries);
        EXPECT_FALSE(AppUtils::uncompressFile(path)) << c.why;
        EXPECT_TRUE(fs::exists(writable / path)) << c.why << ": the zip stays after a failure";
        // The listing starts at the temporary folder, not the writable one.
        // "forest/../../escaped.txt", followed from the packs folder, would become
        // writable/escaped.txt, which matches none of the allowed prefixes.
        for (const auto& name : tree(top.path())) {
            EXPECT_TRUE(name.rfind("writable/Zidederirurs/forest", 0) == 0 || name.rfind("writable/downloads", 0) == 0 ||
                        name == "writable/" || name == "writable/Zidederirurs/")
                << c.why << ": wrote " << name;
        }
        // The link case leads here: from inside forest, "../../.." climbs past the packs folder
        // and the writable one to the temporary folder, so forest/link/escaped.txt would arrive as
        // this file.
        EXPECT_FALSE(fs::exists(top / "escaped.txt")) << c.why;
    }
}

TEST_F(PackInstallerTest, ALinkPlantedInThePacksFolderIsNotFollowed) {
    fs::create_directories(writable / "Zidederirurs/forest");
    fs::create_directories(top / "elsewhere");
    fs::create_directory_symlink(top / "elsewhere", writable / "Zidederirurs/forest/sheets");
    // The link's target does not exist yet, so writing through the link would create it, and the
    // empty listing of elsewhere below would no longer hold.
    fs::create_symlink(top / "elsewhere/target.txt", writable / "Zidederirurs/forest/file.txt");
    EXPECT_FALSE(AppUtils::uncompressFile(zip("forest", {{"forest/sheets/b.plist", "x"}})));
    EXPECT_FALSE(AppUtils::uncompressFile(zip("forest", {{"forest/file.txt", "x"}})));
    EXPECT_TRUE(tree(top / "elsewhere").empty());
    // A whole pack replaces the folder with its links; the links go, not what they point at.
    fs::create_directories(top / "elsewhere/kept");
    // The folder "kept" was put behind the sheets link first: removing the old pack through the
    // link would take it away as well.
    EXPECT_TRUE(AppUtils::uncompressFile(zip("forest", {{"forest/sheets/b.plist", "x"}, {"forest/file.txt", "y"},
                                                        {"forest/forestTriggers.json", "{}"}})));
    EXPECT_EQ(tree(top / "elsewhere"), std::vector<std::string>{"kept/"});
    // is_symlink looks at the entry itself and does not follow it, so this tells a real folder
    // from a link to one.
    EXPECT_FALSE(fs::is_symlink(writable / "Zidederirurs/forest/sheets"));
    EXPECT_EQ(read(writable / "Zidederirurs/forest/file.txt"), "y");
}

// A link entry that nothing else depends on: only the link check refuses it.
TEST_F(PackInstallerTest, ALinkEntryIsRefusedEvenWhenTheRestIsAPack) {
    const std::string path = zip("forest", {{"forest/forestTriggers.json", "{}"}, {"forest/escape", "../../..", true}});
    EXPECT_FALSE(AppUtils::uncompressFile(path));
    EXPECT_FALSE(fs::exists(writable / "Zidederirurs/forest")) << "nothing of a refused pack stays";
}

TEST_F(PackInstallerTest, APackIsInstalledOnlyWithItsLevelFileInItsFolder) {
    struct Case {
        std::vector<testzip::Entry> entries;
        const char* why;
    };
    // Each archive gives a file or folder that nearly passes for the level file. What counts is a
    // regular file at exactly forest/forestTriggers.json, letter case included.
    const Case cases[] = {
        {{{"forest", "{}"}}, "the only entry is a file named like the pack"},
        {{{"forest/a.png", "png"}}, "no level file"},
        {{{"forest/other/forestTriggers.json", "{}"}}, "the level file in a subfolder"},
        {{{"forest/foresttriggers.json", "{}"}}, "the level file's name in other letters"},
        {{{"forest/forestTriggers.json/", ""}}, "a folder in the level file's place"},
    };
    for (const auto& c : cases) {
        fs::remove_all(writable / "Zidederirurs");
        EXPECT_FALSE(AppUtils::uncompressFile(zip("forest", c.entries))) << c.why;
        EXPECT_TRUE(tree(writable / "Zidederirurs").empty()) << c.why << ": " << ::testing::PrintToString(tree(writable / "Zidederirurs"));
    }
    // None of them blocks the real pack afterwards.
    ASSERT_TRUE(AppUtils::uncompressFile(zip("forest", {{"forest", "{}"}})) == false);
    // A leftover file called "forest" would stand where the pack's folder has to go and make this
    // install fail.
    EXPECT_TRUE(AppUtils::uncompressFile(zip("forest", {{"forest/forestTriggers.json", "{}"}})));
    EXPECT_TRUE(fs::is_regular_file(writable / "Zidederirurs/forest/forestTriggers.json"));
}

// What a hostile archive meets: its unpacked total against the limit and against its own size,
// and its number of entries; nothing of it is left, and the installed pack is untouched.
TEST_F(PackInstallerTest, ArchivesOverTheBoundsAreRefusedAndLeaveNothing) {
    const std::string zeros(8u << 20, '\0');  // 8 MiB that squeeze to a few kB
    // The level file plus 40 small ones makes 41 entries, exactly one over the limit of 40 set for
    // fewEntries.
    std::vector<testzip::Entry> many{{"forest/forestTriggers.json", "{}"}};
    for (int i = 0; i < 40; ++i) many.push_back({"forest/f" + std::to_string(i), "x"});
    struct Case {
        std::vector<testzip::Entry> entries;
        PackInstallLimits limits;
        bool installs;
        const char* why;
    };
    PackInstallLimits small;
    small.maxTotalBytes = 1u << 20;
    PackInstallLimits lenient;
    // Deflate cannot shrink data by more than about 1032 to 1, so a ratio of 5000 switches the
    // ratio check off in effect and leaves only the total to decide. The "over the total" case
    // raises its ratio for the same reason: 8 MiB against 1 MiB must be what refuses it.
    lenient.maxRatio = 5000;
    PackInstallLimits strictRatio;  // the default ratio
    PackInstallLimits fewEntries;
    fewEntries.maxEntries = 40;
    const Case cases[] = {
        {{{"forest/forestTriggers.json", "{}"}, {"forest/big.bin", zeros}}, lenient, true, "within the bounds"},
        {{{"forest/forestTriggers.json", "{}"}, {"forest/big.bin", zeros}}, [&] { auto l = small; l.maxRatio = 5000; return l; }(), false, "over the total"},
        {{{"forest/forestTriggers.json", "{}"}, {"forest/big.bin", zeros}}, strictRatio, false, "over the ratio"},
        {many, fewEntries, false, "too many entries"},
        {many, PackInstallLimits(), true, "as many entries as allowed by default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(writable / "Zidederirurs");
        // An older pack is installed first, so that a refusal can be seen to leave its "old" level
        // file alone.
        ASSERT_TRUE(AppUtils::uncompressFile(zip("forest", {{"forest/forestTriggers.json", "old"}})));
        const std::string path = zip("forest", c.entries);
        const std::string packs = (writable / "Zidederirurs").string() + "/";
        std::vector<int> percents;
        EXPECT_EQ(installPack((writable / path).string(), packs, "forest", c.limits, [&](int p) { percents.push_back(p); }),
                  c.installs);
        EXPECT_EQ(read(writable / "Zidederirurs/forest/forestTriggers.json"), c.installs ? "{}" : "old");
        // These archives have no entry for the folder itself, so an install shows one line more
        // than the archive has entries: 2 + 1 = 3 for the large file, 41 + 1 = 42 for the many.
        // After a refusal the old pack's folder and level file make 2. A temporary folder left
        // behind would change either count.
        EXPECT_EQ(tree(writable / "Zidederirurs").size(), c.installs ? c.entries.size() + 1 : 2u)
            << ::testing::PrintToString(tree(writable / "Zidederirurs"));
        EXPECT_EQ(fs::exists(writable / path), !c.installs);
        if (c.installs) {
            ASSERT_FALSE(percents.empty());
            EXPECT_EQ(percents.back(), 100);
            // Progress may repeat a value but must not go back, and it ends at 100.
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        }
    }
}

// The sizes in an archive's directory may lie: the bytes are counted as they come.
TEST_F(PackInstallerTest, AnEntryLargerThanItDeclaresIsStoppedAtTheLimit) {
    const std::string big(3u << 20, 'a');
    const std::string path = zip("forest", {{"forest/forestTriggers.json", "{}"}, {"forest/big.bin", big}});
    std::string bytes = read(writable / path);
    // Rewrite the declared uncompressed size (local header and central directory) to 10 bytes.
    const uint32_t real = static_cast<uint32_t>(big.size());
    const uint32_t fake = 10;
    // Zip headers store sizes with the low byte first. Copying the integers' own bytes gives that
    // order on a little-endian machine: 3 MiB is 0x00300000, so 00 00 30 00 is searched for.
    std::string realText(reinterpret_cast<const char*>(&real), 4), fakeText(reinterpret_cast<const char*>(&fake), 4);
    int replaced = 0;
    for (size_t at = bytes.find(realText); at != std::string::npos; at = bytes.find(realText, at + 4), ++replaced) {
        bytes.replace(at, 4, fakeText);
    }
    // Fewer than two replacements would mean that a header still tells the true size, and the test
    // would prove nothing.
    ASSERT_GE(replaced, 2);
    std::ofstream(writable / path, std::ios::binary | std::ios::trunc) << bytes;
    PackInstallLimits limits;
    // By the declared sizes the archive unpacks to 2 + 10 = 12 bytes, far below this 1 MiB; only
    // the 3 MiB that really come out go over it.
    limits.maxTotalBytes = 1u << 20;
    EXPECT_FALSE(installPack((writable / path).string(), (writable / "Zidederirurs").string() + "/", "forest", limits));
    EXPECT_TRUE(tree(writable / "Zidederirurs").empty()) << ::testing::PrintToString(tree(writable / "Zidederirurs"));
}

TEST_F(PackInstallerTest, ACancelledInstallLeavesNothing) {
    // The flag is set before the install begins, so the outcome does not depend on timing. The
    // empty progress callback passed below is allowed.
    const std::atomic<bool> cancel{true};
    const std::string path = zip("forest", {{"forest/forestTriggers.json", "{}"}, {"forest/a.bin", std::string(100000, 'a')}});
    EXPECT_FALSE(installPack((writable / path).string(), (writable / "Zidederirurs").string() + "/", "forest",
                             PackInstallLimits(), {}, &cancel));
    EXPECT_TRUE(tree(writable / "Zidederirurs").empty());
}

TEST_F(PackInstallerTest, ACorruptEntryIsAFailureNotAnInstall) {
    // Random bytes hardly compress, so the entry's data stays near 20000 bytes and an offset of
    // 200 from its name falls well inside it.
    std::string body(20000, '\0');
    std::mt19937 random(3);
    for (auto& c : body) c = static_cast<char>(random());
    const std::string path = zip("forest", {{"forest/forestTriggers.json", "{}"}, {"forest/a.txt", "fine"}, {"forest/b.txt", body}});
    // Flip a byte inside the second entry's compressed data: the CRC check at its end must catch it.
    std::string bytes = read(writable / path);
    // The first match is the name in the entry's local header, right before its data; the central
    // directory, which repeats the name, comes at the end of the archive.
    const size_t at = bytes.find("forest/b.txt") + 200;
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    std::ofstream(writable / path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(AppUtils::uncompressFile(path));
    EXPECT_TRUE(fs::exists(writable / path));
}

TEST_F(PackInstallerTest, ANameHoldingANulIsRefused) {
    // "forest/a.txt\0.png" would be cut at the NUL and written under another name.
    const std::string path = zip("forest", {{"forest/forestTriggers.json", "{}"}, {"forest/a.txtX.png", "x"}});
    std::string bytes = read(writable / path);
    // Both copies of the name are patched, in the local header and in the central directory. The
    // search may resume at the same spot because the patched name no longer matches.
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
