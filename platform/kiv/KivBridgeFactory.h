#pragma once

#include "platform/kiv/KivBridge.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvane {

// Which sensor bridge the program runs on, and its settings, from the configuration's "kiv"
// member:
//
//   {"bridge": "simulated", "profile": "calm", "seed": 1, "outputIntervalMs": 1000,
//    "discoveryIntervalMs": 300, "connectDelayMs": 200, "bluetoothOn": true,
//    "held": false, "heldScript": "held 0-60s, released 60-65s, held 65s-", "heldSensor": 1,
//    "registryFile": "kiv-registered.txt", "paceDiscoveryByFrames": true,
//    "sensors": [{"name": "Kiv Blue", "id": 1, "battery": 80, "version": "1.0.0",
//                 "needsPairing": false, "pairsByItself": true, "failsToConnect": false,
//                 "connectFailCode": 1, "refusesConnect": "", "disconnectAfterMs": -1,
//                 "heldScript": "released 0-5s, held 5s-"}],
//    "replayFile": "recordings/calm-session.kivrec", "loopRecording": false}
//
// "bridge" is "simulated" or "replay" (which needs "replayFile"). Every member is optional. A
// sensor's own "heldScript" drives that sensor; the top-level one drives "heldSensor".
class KivBridgeFactory {
public:
    struct Settings {
        std::string bridge = "simulated";
        std::string replayFile;
        SimulatedKivBridgeSettings simulated;
        // One line per member that was ignored because the bridge does not know it.
        std::vector<std::string> warnings;
    };

    // False with a message naming the member when the text is not a valid "kiv" object.
    static bool parseSettings(const std::string& json, Settings& settings, std::string& error);

    // A relative "registryFile" is taken under the writable directory and a relative "replayFile"
    // through the search paths. Null with a message when the bridge cannot be made.
    static std::unique_ptr<KivBridge> create(const Settings& settings, std::string& error);
};

}  // namespace Corvane
