#pragma once

#include "platform/kiv/BluezKivBridge.h"
#include "platform/kiv/KivBridge.h"
#include "platform/kiv/SerialKivBridge.h"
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
//    "replayFile": "recordings/calm-session.kivrec", "loopRecording": false,
//    "serial": {"ports": ["/dev/serial/by-id/*"], "scanSystemPorts": true, "baud": 115200,
//               "format": "auto", "probeMs": 2500, "silenceMs": 1500,
//               "registryFile": "kiv-serial-registered.txt",
//               "raw": {"conversion": "grove", "calibration": 512},
//               "minResponseMicrosiemens": 0.05, "heldMicrosiemens": 0.2}}
//
// "bridge" is "simulated", "replay" (which needs "replayFile": recorded analyser outputs, or a
// raw skin-conductance recording that the analyser reads first) or "serial" (skin-conductance
// boards on serial ports, set by "serial"; "raw" "conversion" is "grove" or "linear" with
// "microsiemensPerCount" and "offset"). Every member is optional. A sensor's own "heldScript"
// drives that sensor; the top-level one drives "heldSensor".
class KivBridgeFactory {
public:
    struct Settings {
        std::string bridge = "simulated";
        std::string replayFile;
        SimulatedKivBridgeSettings simulated;
        SerialKivBridgeSettings serial = defaultSerial();
        // One line per member that was ignored because the bridge does not know it.
        std::vector<std::string> warnings;
        BluezKivBridgeSettings bluetooth;
    };

    // The bridges "bridge" may name.
    static bool isBridgeName(const std::string& name);

    // What `zindle --sensor` asks for: "simulated", "serial", "serial:PATH" (that port alone) or
    // "replay:FILE". False with a message when the text is none of them.
    static bool applySensorOption(const std::string& option, Settings& settings, std::string& error);

    // False with a message naming the member when the text is not a valid "kiv" object.
    static bool parseSettings(const std::string& json, Settings& settings, std::string& error);

    // A relative "registryFile" is taken under the writable directory and a relative "replayFile"
    // through the search paths. Null with a message when the bridge cannot be made.
    static std::unique_ptr<KivBridge> create(const Settings& settings, std::string& error);

private:
    static SerialKivBridgeSettings defaultSerial();
};

}  // namespace Corvane
