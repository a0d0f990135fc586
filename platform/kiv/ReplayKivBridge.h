#pragma once

#include "platform/kiv/SimulatedKivBridge.h"

#include <memory>

namespace Corvane {

// The simulated bridge with one sensor that plays a recorded stream: each recorded output arrives
// at its recorded time after the stream starts, and "held" follows the recording.
//
//   auto recording = std::make_shared<KivRecording>();
//   if (recording->load(path, error)) bridge = std::make_unique<ReplayKivBridge>(recording, settings);
class ReplayKivBridge : public SimulatedKivBridge {
public:
    // The sensor is the first of `settings.sensors` (or a default one) playing `recording`.
    ReplayKivBridge(std::shared_ptr<const KivRecording> recording, SimulatedKivBridgeSettings settings);

private:
    static SimulatedKivBridgeSettings withRecording(std::shared_ptr<const KivRecording> recording,
                                                    SimulatedKivBridgeSettings settings);
};

}  // namespace Corvane
