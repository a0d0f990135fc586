// zindle-sensor-sim: a skin-conductance board on a pseudo-terminal. Prints the terminal's path,
// then speaks our line protocol or prints raw readings, with a made physiological signal or a
// recorded file, and takes a player's hand and the plug from its standard input.
#include "SyntheticSkin.h"
#include "platform/kiv/RawConductanceRecording.h"
#include "platform/kiv/SkinConductanceWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Goes to stderr because standard output carries the terminal's path or, with --export, the
// recording itself.
void usage()
{
    std::fprintf(stderr,
                 "usage: zindle-sensor-sim [--format line|raw] [--rate HZ] [--name NAME] [--version TEXT]\n"
                 "                         [--battery N] [--seed N] [--noise MICROSIEMENS] [--artefacts PER_MINUTE]\n"
                 "                         [--phase relax|stress|steady] [--held] [--calibration N]\n"
                 "                         [--link PATH] [--play FILE] [--garbage] [--only-garbage] [--silent]\n"
                 "       zindle-sensor-sim --export csv|wristband [--seconds N] [--phases \"relax 60,stress 30\"] ...\n"
                 "Opens a pseudo-terminal, prints its path and plays a skin-conductance board on it; or, with\n"
                 "--export, writes the made signal (held throughout) as a raw recording to standard output.\n"
                 "Commands on standard input, one a line:\n"
                 "  grab | let go        the player picks the sensor up or puts it down\n"
                 "  stress | relax | steady   the phase of the made signal\n"
                 "  battery N            the battery level (line protocol)\n"
                 "  unplug | plug        pull the cable out, put it back (a new terminal; --link follows it)\n"
                 "  silent | talk        stop sending, send again\n"
                 "  garbage on|off       mix noise and half lines into the stream\n"
                 "  babble               from now on only noise, as a board at another baud rate\n"
                 "  quit\n");
}

struct Options {
    bool raw = false;
    double rate = 16;
    std::string name = "Zindle GSR";
    std::string version = "sim-1";
    // A negative level means the board never mentions a battery when it introduces itself.
    int battery = 90;
    uint32_t seed = 1;
    double noise = 0.005;
    double artefacts = 0;
    SyntheticSkin::Phase phase = SyntheticSkin::Relax;
    bool held = false;
    double calibration = 512;
    std::string link;
    std::string play;
    bool garbage = false;
    bool onlyGarbage = false;
    bool silent = false;
    std::string exportFormat;  // "csv" or "wristband": write the made signal to stdout, no terminal
    double exportSeconds = 300;
    std::string script;        // for an export: "relax 60, stress 30, ..." phases in turn
};

// Owns both ends of the pseudo-terminal and the optional link to it. Both descriptors are -1 while
// the cable is out. There is no destructor to close them, so whoever plugs the device in must also
// call unplug() for the link to disappear.
class Device {
public:
    explicit Device(const Options& options) : m_options(options) {}

    // Call this only while unplugged: openpty overwrites m_master, and descriptors still open
    // would be lost. On failure nothing has been printed or linked.
    bool plug()
    {
        int slave = -1;
        char path[128] = {};
        if (::openpty(&m_master, &slave, path, nullptr, nullptr) != 0) {
            std::perror("zindle-sensor-sim: openpty");
            return false;
        }
        // Raw from the start: a terminal's echo would send the board's own lines back to it.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        // The board keeps its end open, so the line stays up between the program's opens.
        m_slave = slave;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = path;
        // symlink fails if the name exists, so a link left by an earlier run or plug is removed
        // first. A failure to link is only reported, since the terminal still works under its own
        // path.
        if (!m_options.link.empty()) {
            ::unlink(m_options.link.c_str());
            if (::symlink(path, m_options.link.c_str()) != 0) {
                std::perror("zindle-sensor-sim: symlink");
            }
        }
        // Printed on every plug, because a replugged cable may get another path. The flush lets a
        // program waiting on a pipe read it at once.
        std::printf("%s\n", path);
        std::fflush(stdout);
        return true;
    }

    // May be called when already unplugged: the descriptor check prevents a second close, and
    // removing a link that is gone does no harm.
    void unplug()
    {
        if (!m_options.link.empty()) {
            ::unlink(m_options.link.c_str());
        }
        if (m_master >= 0) {
            ::close(m_master);
            ::close(m_slave);
        }
        m_master = -1;
        m_slave = -1;
    }

    bool plugged() const { return m_master >= 0; }
    int master() const { return m_master; }

    // Lines sent while the cable is out are dropped, not kept for the next plug. The master end is
    // non-blocking, so a full buffer cannot stall the main loop, but a line may then arrive cut
    // short.
    void send(const std::string& line)
    {
        if (m_master < 0) {
            return;
        }
        // Nobody reading: the terminal's buffer fills and the rest is lost, as on a real line.
        [[maybe_unused]] const ssize_t n = ::write(m_master, line.data(), line.size());
    }

private:
    // A reference, so the Options object must outlive the device.
    const Options& m_options;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// Stops at the first bad argument and leaves o partly filled, so the caller must not use it after
// false. A text option without its value fails its "more" test and ends in the last branch, which
// also answers false.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        // Takes the next argument by moving i on, so it must run at most once per option. Trailing
        // characters, NaN and infinity are refused, which leaves the callers only their range to
        // check.
        auto number = [&](double& out) {
            if (!more) {
                return false;
            }
            char* end = nullptr;
            out = std::strtod(argv[++i], &end);
            return *end == '\0' && std::isfinite(out);
        };
        double value = 0;
        if (arg == "--format" && more) {
            const std::string f = argv[++i];
            if (f != "line" && f != "raw") {
                return false;
            }
            o.raw = f == "raw";
        } else if (arg == "--rate") {
            // Both bounds are allowed. The lower one also keeps the sample period, 1 / rate,
            // finite and no longer than a second.
            if (!number(o.rate) || o.rate < 1 || o.rate > 256) {
                return false;
            }
        } else if (arg == "--name" && more) {
            o.name = argv[++i];
        } else if (arg == "--version" && more) {
            o.version = argv[++i];
        } else if (arg == "--battery") {
            if (!number(value)) {
                return false;
            }
            // The fraction is dropped, and a negative number is let through to mean no battery.
            o.battery = static_cast<int>(value);
        } else if (arg == "--seed") {
            if (!number(value) || value < 0) {
                return false;
            }
            o.seed = static_cast<uint32_t>(value);
        } else if (arg == "--noise") {
            if (!number(o.noise) || o.noise < 0) {
                return false;
            }
        } else if (arg == "--artefacts") {
            // Zero is valid and switches artefacts off, as the skin model makes them only for a
            // rate above zero.
            if (!number(o.artefacts) || o.artefacts < 0) {
                return false;
            }
        } else if (arg == "--calibration") {
            if (!number(o.calibration) || o.calibration <= 0) {
                return false;
            }
        } else if (arg == "--phase" && more) {
            const std::string p = argv[++i];
            if (p == "relax") {
                o.phase = SyntheticSkin::Relax;
            } else if (p == "stress") {
                o.phase = SyntheticSkin::Stress;
            } else if (p == "steady") {
                o.phase = SyntheticSkin::Steady;
            } else {
                return false;
            }
        } else if (arg == "--held") {
            o.held = true;
        } else if (arg == "--link" && more) {
            o.link = argv[++i];
        } else if (arg == "--play" && more) {
            o.play = argv[++i];
        } else if (arg == "--garbage") {
            o.garbage = true;
        } else if (arg == "--only-garbage") {
            o.onlyGarbage = true;
        } else if (arg == "--silent") {
            o.silent = true;
        } else if (arg == "--export" && more) {
            o.exportFormat = argv[++i];
            if (o.exportFormat != "csv" && o.exportFormat != "wristband") {
                return false;
            }
        } else if (arg == "--seconds") {
            if (!number(o.exportSeconds) || o.exportSeconds <= 0) {
                return false;
            }
        } else if (arg == "--phases" && more) {
            // Kept as text here; its syntax is checked when the export reads it.
            o.script = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Cuts line ends and blanks from the right only, so "grab \r" becomes "grab" while a leading blank
// stays and makes the command unknown.
std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// The made signal as a raw recording, phase after phase of the script, held throughout.
int exportRecording(const Options& options)
{
    SyntheticSkin::Settings settings;
    settings.seed = options.seed;
    settings.noise = options.noise;
    settings.artefactsPerMinute = options.artefacts;
    SyntheticSkin skin(settings);
    skin.setHeld(true);
    std::vector<std::pair<SyntheticSkin::Phase, double>> phases;
    // Without a script one relax phase outlasts the export, so --seconds alone decides the length.
    // The --phase option plays no part in an export.
    std::string script = options.script.empty() ? std::string("relax 1e9") : options.script;
    size_t at = 0;
    while (at < script.size()) {
        // The last entry has no comma, and min turns npos into the end of the script. For "relax
        // 60, stress 30" the entries are [0, 8) and [9, 19); then at becomes 20 and the loop ends.
        const size_t comma = std::min(script.find(',', at), script.size());
        char name[16] = {};
        double seconds = 0;
        // The leading blank in the format skips the space after a comma, and %15s leaves room in
        // name for the terminator. An entry without a duration, or with one of zero or less, ends
        // the export before anything is printed.
        if (std::sscanf(script.substr(at, comma - at).c_str(), " %15s %lf", name, &seconds) != 2 || seconds <= 0) {
            std::fprintf(stderr, "zindle-sensor-sim: --phases wants \"relax 60, stress 30, ...\"\n");
            return 2;
        }
        const std::string phase = name;
        phases.emplace_back(phase == "stress" ? SyntheticSkin::Stress
                            : phase == "steady" ? SyntheticSkin::Steady
                                                : SyntheticSkin::Relax,
                            seconds);
        at = comma + 1;
    }
    const double period = 1.0 / options.rate;
    if (options.exportFormat == "wristband") {
        // Start time, then sample rate, ahead of the values. The start is a constant, so the
        // header does not depend on the clock.
        std::printf("%.6f\n%.6f\n", 1700000000.0, options.rate);
    } else {
        std::printf("time,microsiemens\n");
    }
    size_t phase = 0;
    // The script is never empty here and each entry either adds a phase or returns, so phases[0]
    // exists.
    double phaseEnd = phases[0].second;
    skin.setPhase(phases[0].first);
    // Time is computed from the index instead of summed, so rounding errors do not build up. At 16
    // Hz, 300 s give i from 0 to 4799, or 4800 samples.
    for (int i = 0; i * period < options.exportSeconds; ++i) {
        // phaseEnd is a running sum: "relax 60, stress 30" switches at 60 and would end at 90, but
        // the last phase simply goes on until the export is done. The while lets a phase shorter
        // than one sample period be passed over.
        while (i * period >= phaseEnd && phase + 1 < phases.size()) {
            ++phase;
            phaseEnd += phases[phase].second;
            skin.setPhase(phases[phase].first);
        }
        const double value = skin.step(period);
        if (options.exportFormat == "wristband") {
            std::printf("%.6f\n", value);
        } else {
            std::printf("%.3f,%.4f\n", i * period, value);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    if (!options.exportFormat.empty()) {
        return exportRecording(options);
    }
    Corvane::RawConductanceRecording recording;
    if (!options.play.empty()) {
        std::string error;
        // Loaded before the terminal opens, so a bad file ends the program before any path is
        // printed.
        if (!recording.load(options.play, error)) {
            std::fprintf(stderr, "zindle-sensor-sim: %s: %s\n", options.play.c_str(), error.c_str());
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    SyntheticSkin::Settings skinSettings;
    skinSettings.seed = options.seed;
    skinSettings.noise = options.noise;
    skinSettings.artefactsPerMinute = options.artefacts;
    SyntheticSkin skin(skinSettings);
    skin.setPhase(options.phase);
    skin.setHeld(options.held);
    Corvane::RawConversion conversion;
    conversion.calibration = options.calibration;
    // Drives the garbage and the idle raw readings. The skin has a generator of its own, so
    // turning garbage on does not change the made signal.
    std::mt19937 rng(options.seed);

    Device device(options);
    if (!device.plug()) {
        return 1;
    }
    bool silent = options.silent;
    bool garbage = options.garbage;
    std::string name = options.name;
    int battery = options.battery;
    const auto start = Clock::now();
    const double period = 1.0 / options.rate;
    // Counts every sample period since start, sent or not; all sample times are derived from it.
    uint64_t sampleIndex = 0;
    size_t playIndex = 0;
    double playOffset = 0;
    std::string input;
    std::string fromHost;

    // Sent only when the host asks with "?", not on plugging in. It uses the current name and
    // battery, which commands and the host may have changed since the start.
    auto introduce = [&] {
        if (!options.raw) {
            device.send("N " + name + "\nV " + options.version + "\n");
            if (battery >= 0) {
                device.send("B " + std::to_string(battery) + "\n");
            }
        }
    };

    while (true) {
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        const double due = sampleIndex * period;
        // Cutting to whole milliseconds may wake the loop early: at 16 Hz a wait of 62.5 ms
        // becomes 62. The sample loop then finds nothing due and the next turn polls again. When
        // the loop is late, the wait is zero.
        const int waitMs = static_cast<int>(std::max(0.0, (due - now) * 1000.0));
        // The second entry is left out of the poll while unplugged, and its revents stay 0 from
        // this initialiser, so a plug command in the same turn does not look like input from the
        // host.
        pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {device.master(), POLLIN, 0}};
        ::poll(watch, device.plugged() ? 2 : 1, waitMs);

        // A closed pipe may report POLLHUP without POLLIN; without that flag the end of input
        // would go unseen and poll would return at once each time.
        if ((watch[0].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // the test or the player is gone
            }
            // One read may hold several commands or part of one. Whole lines are taken off the
            // front, and the rest waits for the next read.
            input.append(buffer, static_cast<size_t>(n));
            size_t end = 0;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string command = trim(input.substr(0, end));
                input.erase(0, end + 1);
                if (command == "grab") {
                    skin.setHeld(true);
                } else if (command == "let go" || command == "release") {
                    skin.setHeld(false);
                } else if (command == "stress") {
                    skin.setPhase(SyntheticSkin::Stress);
                } else if (command == "relax") {
                    skin.setPhase(SyntheticSkin::Relax);
                } else if (command == "steady") {
                    skin.setPhase(SyntheticSkin::Steady);
                } else if (command.rfind("battery ", 0) == 0) {
                    battery = std::atoi(command.c_str() + 8);
                    if (!options.raw) {
                        device.send("B " + std::to_string(battery) + "\n");
                    }
                } else if (command == "unplug") {
                    device.unplug();
                } else if (command == "plug") {
                    // Does nothing if the cable is already in, which keeps plug() from overwriting
                    // open descriptors.
                    if (!device.plugged() && !device.plug()) {
                        return 1;
                    }
                } else if (command == "silent") {
                    silent = true;
                } else if (command == "talk") {
                    silent = false;
                } else if (command == "babble") {
                    // No command clears this again; "talk" and "garbage off" leave it set.
                    options.onlyGarbage = true;
                } else if (command == "garbage on") {
                    garbage = true;
                } else if (command == "garbage off") {
                    garbage = false;
                } else if (command == "quit") {
                    device.unplug();
                    return 0;
                } else if (!command.empty()) {
                    std::fprintf(stderr, "zindle-sensor-sim: unknown command '%s'\n", command.c_str());
                }
            }
        }

        // What the program asks of the board (line protocol only).
        if (device.plugged() && (watch[1].revents & POLLIN) != 0) {
            char buffer[256];
            const ssize_t n = ::read(device.master(), buffer, sizeof buffer);
            // In raw format the bytes are read and dropped, since unread input would keep poll
            // from waiting. After an unplug and plug in one batch, revents belongs to the old
            // terminal; the new one is non-blocking, so the read fails and is ignored.
            if (n > 0 && !options.raw) {
                fromHost.append(buffer, static_cast<size_t>(n));
                size_t end = 0;
                while ((end = fromHost.find('\n')) != std::string::npos) {
                    const std::string request = trim(fromHost.substr(0, end));
                    fromHost.erase(0, end + 1);
                    // The request has already been removed, so it is lost, not answered later.
                    if (silent || options.onlyGarbage) {
                        continue;
                    }
                    if (request == "?") {
                        introduce();
                    } else if (request.rfind("N ", 0) == 0 && request.size() > 2 && request.size() <= 18) {
                        // The size test allows names of 1 to 16 bytes after the "N " prefix. The
                        // name is sent back as the answer and lives outside the device, so it
                        // survives an unplug.
                        name = request.substr(2);
                        device.send("N " + name + "\n");
                    }
                }
            }
        }

        const double later = std::chrono::duration<double>(Clock::now() - start).count();
        // Makes up every sample that has fallen due, so a late turn sends a burst instead of
        // slowing the signal: a one-second stall at 16 Hz gives about 16 samples at once.
        while (sampleIndex * period <= later) {
            ++sampleIndex;
            // The skin advances even when a file is played or nothing is sent, so its time keeps
            // pace and it can supply the reading for a sensor nobody holds.
            double microsiemens = skin.step(period);
            if (!options.play.empty()) {
                const auto& samples = recording.samples();
                const double t = sampleIndex * period - playOffset;
                // Holds the latest recorded sample not after t, measured from the recording's
                // first time, so neither its start nor its rate has to match. A 4 Hz file played
                // at 16 Hz repeats a value four times.
                while (playIndex + 1 < samples.size() && samples[playIndex + 1].seconds - samples[0].seconds <= t) {
                    ++playIndex;
                }
                // Reaching the last sample starts the next pass at once, so that sample marks the
                // recording's length and is not sent itself.
                if (playIndex + 1 >= samples.size()) {
                    playIndex = 0;  // from the start again
                    playOffset = sampleIndex * period;
                }
                microsiemens = skin.held() ? samples[playIndex].microsiemens : microsiemens;
            }
            // Skipped samples still count, so the first line after a replug or "talk" shows the
            // gap in its time.
            if (!device.plugged() || silent) {
                continue;
            }
            if (options.onlyGarbage) {
                // What a board at another baud rate looks like: bytes, seldom a line end.
                std::string noise(12, '\0');
                for (char& c : noise) {
                    c = static_cast<char>(rng() % 256);
                    // Chance line ends are replaced, so only the one added at every eighth sample
                    // remains, after 96 bytes of noise.
                    if (c == '\n') {
                        c = '\x80';
                    }
                }
                device.send(noise + ((sampleIndex % 8) == 0 ? "\n" : ""));
                continue;
            }
            if (garbage && rng() % 4 == 0) {
                // A burst of noise and a half line, then the line end that closes them.
                device.send(rng() % 2 == 0 ? std::string("\x13\xfe\x01garb") + "\n" : std::string("S 12"));
                // Happens half the time. Otherwise a half line stays open and spoils the real one
                // after it, as in "S 12S 63 5.0000".
                if (rng() % 2 == 0) {
                    device.send("\n");
                }
            }
            // Rounded to the nearest millisecond: at 16 Hz the first sample, 62.5 ms, is sent as
            // 63 and the second as 125.
            const uint64_t ms = static_cast<uint64_t>(std::llround(sampleIndex * period * 1000.0));
            char line[64];
            if (options.raw) {
                // With the sensor put down, the reading stays 0 to 3 above the calibration value:
                // 512 to 515 by default.
                const double reading = skin.held() ? conversion.toReading(microsiemens)
                                                   : options.calibration + static_cast<double>(rng() % 4);
                std::snprintf(line, sizeof line, "%d\n", static_cast<int>(std::lround(reading)));
            } else {
                // The mask keeps the low 32 bits, so the time starts again from 0 after about 49.7
                // days.
                std::snprintf(line, sizeof line, "S %llu %.4f\n", static_cast<unsigned long long>(ms & 0xffffffffu),
                              microsiemens);
            }
            device.send(line);
        }
    }
    // Reached when standard input ends; as with "quit", this removes the link.
    device.unplug();
    return 0;
}
