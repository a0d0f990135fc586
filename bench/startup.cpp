// Start-up to the first drawn frame, headless, in one run: the `zindle` program started afresh a
// number of times (a returning player's start: its data folder made by a first, unmeasured run),
// against the baseline of the least an SDL program does to show a frame (video initialised, a
// 1024 × 768 software renderer, one cleared frame presented), started the same way. Each child
// writes the monotonic clock at its first drawn frame into a file; the time counts from just
// before the child is started. Prints the medians, their ratio, the goals (at most 120 ms and
// 60 MB) and the children's peak resident memory (VmHWM, from the kernel's account of the
// finished child).
//
//   bench_startup [runs]
#include <SDL2/SDL.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kGoalMs = 120;
constexpr double kGoalMb = 60;

long long nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void writeMark(const char* path) {
    if (FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld\n", nowNs());
        std::fclose(file);
    }
}

// The baseline child: what any SDL program does before its first frame shows.
int baselineChild() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    if (const char* mark = std::getenv("ENGINE_FIRST_FRAME_MARK")) writeMark(mark);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    SDL_Quit();
    return 0;
}

struct Run {
    double firstFrameMs = -1;
    double exitMs = 0;
    long peakKb = 0;
};

Run runChild(const std::vector<std::string>& args, const std::string& mark) {
    Run run;
    std::filesystem::remove(mark);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const long long start = nowNs();
    // The children's log lines are not the benchmark's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.exitMs = (nowNs() - start) / 1e6;
    run.peakKb = usage.ru_maxrss;
    std::ifstream in(mark);
    long long at = 0;
    if (in >> at && at > start) run.firstFrameMs = (at - start) / 1e6;
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--baseline-child") return baselineChild();
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/zindle-bench-startup-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const std::string mark = dir + "/first-frame";
    setenv("ENGINE_FIRST_FRAME_MARK", mark.c_str(), 1);

    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::vector<std::string> baseline = {self, "--baseline-child"};
    // Stops after the first frame's game time.
    const std::vector<std::string> zindle = {std::string(ZINDLE_BINARY_DIR) + "/src/zindle", "--headless", "--seconds",
                                             "0.001", "--data-dir", dir + "/data"};
    const Run first = runChild(zindle, mark);
    if (first.firstFrameMs < 0) {
        std::fprintf(stderr, "zindle drew no frame (is it built? %s)\n", zindle[0].c_str());
        return 1;
    }
    std::vector<double> baseFrames, baseExits, gameFrames, gameExits;
    long basePeak = 0, gamePeak = 0;
    // Taking turns, so both see the same machine load.
    for (int i = 0; i < runs; ++i) {
        const Run b = runChild(baseline, mark);
        const Run g = runChild(zindle, mark);
        if (b.firstFrameMs < 0 || g.firstFrameMs < 0) {
            std::fprintf(stderr, "a child drew no frame\n");
            return 1;
        }
        baseFrames.push_back(b.firstFrameMs), baseExits.push_back(b.exitMs);
        gameFrames.push_back(g.firstFrameMs), gameExits.push_back(g.exitMs);
        basePeak = std::max(basePeak, b.peakKb), gamePeak = std::max(gamePeak, g.peakKb);
    }
    std::filesystem::remove_all(dir);

    const double base = median(baseFrames), game = median(gameFrames);
    std::printf("startup: to the first drawn frame, headless (1024 x 768, software), median of %d runs\n", runs);
    std::printf("  baseline (SDL, one frame): %8.1f ms to the frame, %8.1f ms to the exit, peak %6.1f MB\n", base,
                median(baseExits), basePeak / 1024.0);
    std::printf("  zindle:                    %8.1f ms to the frame, %8.1f ms to the exit, peak %6.1f MB\n", game,
                median(gameExits), gamePeak / 1024.0);
    std::printf("  zindle's first launch (new data folder): %.1f ms to the frame\n", first.firstFrameMs);
    std::printf("  ratio zindle/baseline: %.2f; zindle %.1f ms (goal <= %.0f ms) %s\n", game / base, game, kGoalMs,
                game <= kGoalMs ? "met" : "MISSED");
    std::printf("  memory ratio zindle/baseline: %.2f; zindle %.1f MB (goal <= %.0f MB) %s\n", static_cast<double>(gamePeak) / static_cast<double>(basePeak),
                gamePeak / 1024.0, kGoalMb, gamePeak / 1024.0 <= kGoalMb ? "met" : "MISSED");
    return 0;
}
