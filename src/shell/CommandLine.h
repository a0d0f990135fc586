// The command line of `zindle`: what to run and where its files are.
//
//   CommandLine cli;
//   std::string error;
//   if (!CommandLine::parse(argc, argv, &cli, &error)) { print error and CommandLine::usage(); exit 2 }
#pragma once

#include <string>

// The options of one start of the program.
struct CommandLine {
    std::string dataDir;        // --data-dir: the writable directory (default: XDG_DATA_HOME/zindle)
    std::string configPath;     // --config: the configuration file
    bool headless = false;      // --headless: no window, even when a display is there
    std::string screenshotDir;  // --screenshots DIR: write frames there (headless runs)
    double runSeconds = 0;      // --seconds N: stop after N seconds of game time (0: until closed)
    double timeScale = 1;       // --time-scale N: game time runs N times as fast as the clock (tests)
    std::string kivProfile;     // --kiv-profile calm|stressed|mixed: the simulated player
    std::string replayFile;     // --replay FILE: play a recorded Kiv stream instead of the simulation
    std::string sensor;         // --sensor simulated|serial|serial:PATH|replay:FILE: the sensor bridge
    bool listSensors = false;   // --list-sensors: print the serial boards found, and why other ports fail
    std::string exportSessions; // --export-sessions FILE: write the stored sessions (.csv or .json) and stop
    std::string permissions;    // --permissions granted|denied|never-ask|on-request: the desktop's answer
    std::string scriptFile;     // --script FILE: a player's script to play; the program ends with its status
    bool help = false;          // --help
    bool version = false;       // --version

    // False on an unknown flag or a missing value; `error` says which.
    static bool parse(int argc, const char* const* argv, CommandLine* out, std::string* error);
    static std::string usage();
};
