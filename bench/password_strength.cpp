// The sign-up screen rates the password on every keystroke, on the main thread. A long paste is
// rated on its first 100 characters; this measures what that saves against rating all of a
// 256-character paste, and both against the 16.7 ms of a frame.
//
//   build/bench/bench_password_strength
#include "cloud/ui/SignUpScene.h"

#include <zxcvbn.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

std::string paste(size_t length, unsigned seed) {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789-_!#";
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[pick(random)];
    // Words and repeats give the estimator's matchers work, as a pasted passphrase would.
    text.replace(20, 8, "password");
    text.replace(60, 6, "qwerty");
    return text;
}

template <class F>
double millisecondsPerCall(F&& rate, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) rate(i);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

}  // namespace

int main() {
    constexpr int kCalls = 20;
    const std::string longPaste = paste(256, 7);
    volatile double sink = 0;
    // Baseline: the estimator on the whole paste, as a plain rating would run it.
    const double whole = millisecondsPerCall([&](int) { sink = sink + ZxcvbnMatch(longPaste.c_str(), nullptr, nullptr); },
                                             kCalls);
    const double rated = millisecondsPerCall(
        [&](int) { sink = sink + static_cast<int>(Medable::SignUpScene::checkPasswordStrength(longPaste)); }, kCalls);
    const double typed = millisecondsPerCall(
        [&](int) { sink = sink + static_cast<int>(Medable::SignUpScene::checkPasswordStrength(longPaste.substr(0, 24))); }, kCalls);
    std::printf("whole 256-character paste:   %9.3f ms per keystroke (%.2f frames)\n", whole, whole / 16.7);
    std::printf("first 100 characters rated:  %9.3f ms per keystroke (%.2f frames)  ratio to whole %.4f\n", rated,
                rated / 16.7, rated / whole);
    // The estimator's slowest input found: one character repeated.
    const std::string repeated(256, 'a');
    const double repeatedWhole =
        millisecondsPerCall([&](int) { sink = sink + ZxcvbnMatch(repeated.c_str(), nullptr, nullptr); }, kCalls);
    const double repeatedRated = millisecondsPerCall(
        [&](int) { sink = sink + static_cast<int>(Medable::SignUpScene::checkPasswordStrength(repeated)); }, kCalls);
    std::printf("256 repeated, whole:         %9.3f ms per keystroke (%.2f frames)\n", repeatedWhole, repeatedWhole / 16.7);
    std::printf("256 repeated, first 100:     %9.3f ms per keystroke (%.2f frames)  ratio to whole %.4f\n",
                repeatedRated, repeatedRated / 16.7, repeatedRated / repeatedWhole);
    std::printf("24 typed characters:         %9.3f ms per keystroke (%.2f frames)  ratio to whole %.4f\n", typed,
                typed / 16.7, typed / whole);
    return 0;
}
