// zindle-strap-sim: heart-rate straps for the game without a radio. It starts a private D-Bus (or
// uses the one given), plays BlueZ with straps on it, prints the bus address, and takes commands
// on its standard input. The game plays with it when its sensor settings name the Bluetooth
// bridge on that bus:
//
//   zindle-strap-sim --straps 1
//   bus unix:path=/tmp/dbus-XXXX,guid=...
//   zindle --config-json '{"kiv": {"bridge": "bluetooth", "busAddress": "unix:path=..."}}'
//
// Commands, each optionally followed by the strap's number (1 is the first):
//   grab, let go        the strap touches the skin, or not
//   relax, stress, steady   the made heart's phase
//   battery N           a new battery level
//   unplug              the strap goes out of range (the link ends)
//   silent, talk        the measurements stop coming, or start again
//   off, on             Bluetooth is switched off or on
//   quit                ends (so does the end of the input)
#include "FakeBluez.h"
#include "PrivateBus.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

using zindle::strapsim::FakeBluez;
using zindle::strapsim::PrivateBus;
using Phase = Corvane::HeartRateSignal::Phase;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: zindle-strap-sim [--bus ADDRESS] [--straps N] [--name ALIAS] [--no-intervals]\n"
                 "                        [--no-contact] [--needs-pairing] [--notify-ms N] [--seed N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string busAddress;
    std::string name = "Heart Strap";
    int straps = 1;
    int notifyMs = 1000;
    unsigned seed = 1;
    FakeBluez::Strap prototype;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--bus") {
            busAddress = value();
        } else if (arg == "--straps") {
            straps = std::atoi(value().c_str());
        } else if (arg == "--name") {
            name = value();
        } else if (arg == "--notify-ms") {
            notifyMs = std::atoi(value().c_str());
        } else if (arg == "--seed") {
            seed = static_cast<unsigned>(std::atoi(value().c_str()));
        } else if (arg == "--no-intervals") {
            prototype.intervals = false;
        } else if (arg == "--no-contact") {
            prototype.contactBits = false;
        } else if (arg == "--needs-pairing") {
            prototype.needsPairing = true;
        } else {
            return usage();
        }
    }
    if (straps < 1 || straps > 9 || notifyMs < 10) {
        return usage();
    }
    PrivateBus bus;
    std::string error;
    if (busAddress.empty()) {
        if (!bus.start(error)) {
            std::fprintf(stderr, "zindle-strap-sim: %s\n", error.c_str());
            return 1;
        }
        busAddress = bus.address();
    }
    FakeBluez bluez(busAddress, notifyMs);
    for (int i = 0; i < straps; ++i) {
        FakeBluez::Strap strap = prototype;
        char address[32];
        std::snprintf(address, sizeof address, "C0:FF:EE:00:00:%02X", i + 1);
        strap.address = address;
        strap.alias = straps == 1 ? name : name + " " + std::to_string(i + 1);
        strap.worn = false;  // on the table until the player grabs it
        strap.heart.seed = seed + static_cast<unsigned>(i);
        bluez.addStrap(strap);
    }
    if (!bluez.start(error)) {
        std::fprintf(stderr, "zindle-strap-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("bus %s\n", busAddress.c_str());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "let") {
            std::string go;
            words >> go;
            command = "let go";
        }
        int level = 0;
        if (command == "battery") {
            words >> level;
        }
        int which = 1;
        words >> which;
        const int strap = which - 1;
        if (strap < 0 || strap >= straps) {
            std::fprintf(stderr, "zindle-strap-sim: no strap %d\n", which);
            continue;
        }
        if (command == "grab") {
            bluez.setWorn(strap, true);
        } else if (command == "let go") {
            bluez.setWorn(strap, false);
        } else if (command == "relax") {
            bluez.setPhase(strap, Phase::Relax);
        } else if (command == "stress") {
            bluez.setPhase(strap, Phase::Stress);
        } else if (command == "steady") {
            bluez.setPhase(strap, Phase::Steady);
        } else if (command == "battery") {
            bluez.setBattery(strap, level);
        } else if (command == "unplug") {
            bluez.dropStrap(strap);
        } else if (command == "silent") {
            bluez.setSilent(strap, true);
        } else if (command == "talk") {
            bluez.setSilent(strap, false);
        } else if (command == "off" || command == "on") {
            bluez.setPowered(command == "on");
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            std::fprintf(stderr, "zindle-strap-sim: unknown command \"%s\"\n", command.c_str());
            continue;
        }
        std::printf("ok %s\n", command.c_str());
        std::fflush(stdout);
    }
    return 0;
}
