/*
 * Turns the program's arguments into a CommandLine and holds the help text. parse walks the
 * arguments once, splits "--flag=value" where needed and matches the name against the known
 * options, checking values as it meets them. It works on a local copy, so the caller's struct
 * changes only when every argument was accepted. The first problem ends the walk with its message
 * in the error text. Options may come in any order, and one given twice keeps its last value.
 */
#include "shell/CommandLine.h"

#include "platform/kiv/KivBridgeFactory.h"

#include <cstdlib>
#include <string_view>

bool CommandLine::parse(int argc, const char* const* argv, CommandLine* out, std::string* error) {
    CommandLine cli;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Flags that take a value accept both "--flag value" and "--flag=value".
        std::string_view name = arg;
        std::string value;
        bool hasInlineValue = false;
        // Only the first "=" splits, so "--config=a=b" has the value "a=b". Arguments without the
        // leading "--" are left whole.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = std::string(arg.substr(eq + 1));
            hasInlineValue = true;
        }
        // Shared by the options that take a value. It captures the loop index by reference: taking
        // the next argument advances i, so the loop does not read that value again as an option.
        auto takeValue = [&](std::string* target) {
            if (hasInlineValue) {
                *target = value;
            } else if (i + 1 < argc) {
                *target = argv[++i];
            } else {
                *error = std::string(name) + " needs a value";
                return false;
            }
            // Catches "--config=" as well as an empty argument, so an accepted value is never
            // empty.
            if (target->empty()) {
                *error = std::string(name) + " needs a value";
                return false;
            }
            return true;
        };
        if (name == "--data-dir") {
            if (!takeValue(&cli.dataDir)) return false;
        } else if (name == "--config") {
            if (!takeValue(&cli.configPath)) return false;
        } else if (name == "--screenshots") {
            if (!takeValue(&cli.screenshotDir)) return false;
        } else if (name == "--seconds") {
            std::string text;
            if (!takeValue(&text)) return false;
            char* end = nullptr;
            cli.runSeconds = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use. If that is the start, there was
            // no number; if it is not the final zero, something trails it, as the "s" in "12s".
            // Zero is accepted and means no time limit.
            if (end == text.c_str() || *end != '\0' || cli.runSeconds < 0) {
                *error = "--seconds needs a number of seconds, not \"" + text + "\"";
                return false;
            }
        } else if (name == "--time-scale") {
            std::string text;
            if (!takeValue(&text)) return false;
            char* end = nullptr;
            cli.timeScale = std::strtod(text.c_str(), &end);
            // The comparison is negated so that NaN, for which every comparison is false, is
            // refused along with zero and negative factors.
            if (end == text.c_str() || *end != '\0' || !(cli.timeScale > 0) || cli.timeScale > 100) {
                *error = "--time-scale needs a factor above 0 and at most 100, not \"" + text + "\"";
                return false;
            }
        } else if (name == "--kiv-profile") {
            if (!takeValue(&cli.kivProfile)) return false;
            // Checked here so that a misspelt profile stops the start with a message. The match is
            // exact, including case.
            if (cli.kivProfile != "calm" && cli.kivProfile != "stressed" && cli.kivProfile != "mixed") {
                *error = "--kiv-profile is calm, stressed or mixed, not \"" + cli.kivProfile + "\"";
                return false;
            }
        } else if (name == "--export-sessions") {
            if (!takeValue(&cli.exportSessions)) return false;
        } else if (name == "--permissions") {
            if (!takeValue(&cli.permissions)) return false;
            if (cli.permissions != "granted" && cli.permissions != "denied" && cli.permissions != "never-ask" &&
                cli.permissions != "on-request") {
                *error = "--permissions is granted, denied, never-ask or on-request, not \"" + cli.permissions + "\"";
                return false;
            }
        } else if (name == "--script") {
            if (!takeValue(&cli.scriptFile)) return false;
        } else if (name == "--replay") {
            if (!takeValue(&cli.replayFile)) return false;
        } else if (name == "--sensor") {
            if (!takeValue(&cli.sensor)) return false;
            // The settings are thrown away: this call only checks the sensor text, and the bridge
            // factory writes the message when it refuses. The text itself is what the caller
            // receives.
            Corvane::KivBridgeFactory::Settings probe;
            if (!Corvane::KivBridgeFactory::applySensorOption(cli.sensor, probe, *error)) return false;
        } else if (arg == "--list-sensors") {
            // The switches compare the whole argument, not the split name, so "--headless=1" ends
            // up as an unknown option.
            cli.listSensors = true;
        } else if (arg == "--headless") {
            cli.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            cli.help = true;
        } else if (arg == "--version") {
            cli.version = true;
        } else {
            *error = "unknown option \"" + std::string(arg) + "\"";
            return false;
        }
    }
    *out = cli;
    return true;
}

// Keep this text in step with the names, ranges and choices that parse accepts; nothing ties the
// two together.
std::string CommandLine::usage() {
    return "Usage: zindle [options]\n"
           "  --data-dir DIR      keep the player's files in DIR (default: $XDG_DATA_HOME/zindle)\n"
           "  --config FILE       read the service settings from FILE (also: $ZINDLE_CONFIG)\n"
           "  --headless          run without a window, answering boxes as a player would\n"
           "  --screenshots DIR   write screenshots of the scenes to DIR\n"
           "  --seconds N         stop after N seconds\n"
           "  --time-scale N      run game time N times as fast as the clock (headless tests)\n"
           "  --kiv-profile P     the simulated player: calm, stressed or mixed\n"
           "  --replay FILE       play a recorded Kiv stream instead of the simulated sensor\n"
           "  --sensor S          the sensor: simulated, serial (every board found), serial:PATH (that\n"
           "                      port), bluetooth (heart-rate straps through BlueZ), or replay:FILE\n"
           "                      (recorded outputs, a raw skin-conductance file or beat intervals)\n"
           "  --list-sensors      list the serial ports, the boards on them and why the others cannot be\n"
           "                      used, and the heart-rate straps BlueZ knows\n"
           "  --export-sessions FILE  write every stored session to FILE (.csv or .json); asks for the\n"
           "                      account's password\n"
           "  --permissions P     how the desktop answers the permission request: granted (default),\n"
           "                      denied, never-ask or on-request\n"
           "  --script FILE       play FILE's taps, keys and waits as a player would; the exit status is 0\n"
           "                      when it plays through, 3 when a step fails (the step on stderr)\n"
           "  --help              show this help\n"
           "  --version           show the version\n";
}
