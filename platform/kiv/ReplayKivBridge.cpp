/*
 * Turns a recording and ordinary settings into a simulated bridge with a single replaying sensor,
 * doing so before the base constructor reads them.
 */
#include "platform/kiv/ReplayKivBridge.h"

#include <stdexcept>

namespace Corvane {

ReplayKivBridge::ReplayKivBridge(std::shared_ptr<const KivRecording> recording,
                                 SimulatedKivBridgeSettings settings)
    : SimulatedKivBridge(withRecording(std::move(recording), std::move(settings)))
{
}

SimulatedKivBridgeSettings ReplayKivBridge::withRecording(std::shared_ptr<const KivRecording> recording,
                                                          SimulatedKivBridgeSettings settings)
{
    if (!recording || recording->samples().empty()) {
        throw std::invalid_argument("a replay needs a recording with at least one output");
    }
    SimulatedKivSensor sensor;
    sensor.name = "Replay Kiv";
    if (!settings.sensors.empty()) {
        sensor = settings.sensors.front();
    }
    sensor.recording = std::move(recording);
    settings.sensors = {sensor};
    // The base constructor would still parse this script, and throw on a bad one, though a sensor
    // with a recording ignores it.
    settings.heldScript.clear();
    return settings;
}

}  // namespace Corvane
