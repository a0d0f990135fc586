// Installs a 50 MB pack of a few hundred files through the game's installer and through the system
// `unzip -o -q` on the same archive, and prints both throughputs and their ratio (goal: >= 0.8).
#include "../tests/scapes/ZipFixture.h"
#include "shell/ui/AppUtils.h"

#include <engine/base/FileUtils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Image-like data: random bytes with runs, so deflate gains a little, as it does on PNGs.
std::string makeFile(std::mt19937& random, size_t size) {
    std::string data(size, '\0');
    // One draw in four starts a run of 1 to 24 equal bytes, the rest give a single byte. The inner
    // loop also checks i < size, so a run of 24 begun 5 bytes before the end writes only 5.
    for (size_t i = 0; i < size;) {
        const char value = static_cast<char>(random());
        const size_t run = (random() % 4 == 0) ? 1 + random() % 24 : 1;
        for (size_t k = 0; k < run && i < size; ++k) data[i++] = value;
    }
    return data;
}

}  // namespace

int main() {
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // files.
    const fs::path top = fs::temp_directory_path() / ("bench-install-" + std::to_string(::getpid()));
    fs::remove_all(top);
    const fs::path writable = top / "writable";
    fs::create_directories(writable / "downloads");
    engine::FileUtils::getInstance().setWritablePath(writable.string());

    // The fixed seed gives the same file sizes and contents on every run, so results can be
    // compared between runs.
    std::mt19937 random(42);
    std::vector<testzip::Entry> entries;
    size_t total = 0;
    // Sizes run from 20,000 to 319,999 bytes, about 170,000 on average, so roughly 310 files reach
    // 50 MB. The last one may overshoot it by less than its own size.
    for (int i = 0; total < 50u * 1024 * 1024; ++i) {
        const size_t size = 20000 + random() % 300000;
        entries.push_back({"mountain/sheet" + std::to_string(i % 7) + "/piece" + std::to_string(i) + ".png",
                           makeFile(random, size)});
        total += size;
    }
    const fs::path pristine = top / "mountain.zip";
    if (!testzip::write(pristine.string(), entries, 6)) {
        std::fprintf(stderr, "cannot write the test archive\n");
        return 1;
    }
    std::printf("pack: %zu files, %.1f MB uncompressed, %.1f MB zipped\n", entries.size(), total / 1048576.0,
                fs::file_size(pristine) / 1048576.0);

    constexpr int kRounds = 5;
    double oursBest = 1e9, unzipBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Removing the old output and copying the archive come before the clock starts, so neither
        // counts as install time.
        fs::remove_all(writable / "Zidederirurs");
        fs::copy_file(pristine, writable / "downloads/mountain.zip", fs::copy_options::overwrite_existing);
        auto start = std::chrono::steady_clock::now();
        if (!AppUtils::uncompressFile("downloads/mountain.zip")) {
            std::fprintf(stderr, "the installer failed\n");
            return 1;
        }
        // The fastest round is kept, as the one least disturbed by other work on the machine.
        oursBest = std::min(oursBest, seconds(start));

        fs::remove_all(top / "unzipped");
        const std::string command = "unzip -o -q '" + pristine.string() + "' -d '" + (top / "unzipped").string() + "'";
        // This time includes starting the shell and the unzip process.
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "unzip failed (is it installed?)\n");
            return 1;
        }
        unzipBest = std::min(unzipBest, seconds(start));
    }
    // Both throughputs count uncompressed bytes.
    const double mb = total / 1048576.0;
    std::printf("installer: %.1f MB/s (best of %d)\n", mb / oursBest, kRounds);
    std::printf("unzip -o -q: %.1f MB/s (best of %d)\n", mb / unzipBest, kRounds);
    // The size cancels out, leaving the times inverted: 1.0 s for unzip against 1.25 s for the
    // installer gives 0.80.
    std::printf("ratio installer / unzip: %.2f (goal >= 0.80)\n", unzipBest / oursBest);
    fs::remove_all(top);
    return 0;
}
