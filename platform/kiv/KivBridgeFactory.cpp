/*
 * Turns settings text and the sensor option into one Settings value, then builds the bridge that
 * value names. parseSettings fills a local copy and hands it over only once everything has passed,
 * so a failed load leaves the caller's settings as they were. A sensor option has to be applied
 * after it, because a successful parse replaces the whole value. create makes relative paths
 * absolute, passes the common output interval on and, for a replay, loads the recording before the
 * bridge exists. Failures come back as false or null with a message in `error`.
 */
#include "platform/kiv/KivBridgeFactory.h"
#include <engine/base/JsonText.h>

#include "platform/kiv/RawConductanceRecording.h"
#include "platform/kiv/RrIntervalFile.h"
#include "platform/kiv/ReplayKivBridge.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <rapidjson/document.h>

#include <exception>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace Corvane {

namespace {

using Value = rapidjson::Value;

// An absent member counts as success and leaves `out` alone, so whatever the caller put there
// beforehand is the default. False means only that the member is there with the wrong type.
// `object` must already be known to be a JSON object, as FindMember requires; the other readers
// work the same way.
bool readString(const Value& object, const char* name, std::string& out, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    if (!member->value.IsString()) {
        error = std::string("kiv: \"") + name + "\" must be a string";
        return false;
    }
    out = member->value.GetString();
    return true;
}

bool readInt(const Value& object, const char* name, int& out, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    // IsInt holds only for whole numbers that fit an int, so 3.0 or 3000000000 is refused here
    // rather than rounded or cut.
    if (!member->value.IsInt()) {
        error = std::string("kiv: \"") + name + "\" must be a whole number";
        return false;
    }
    out = member->value.GetInt();
    return true;
}

bool readBool(const Value& object, const char* name, bool& out, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    if (!member->value.IsBool()) {
        error = std::string("kiv: \"") + name + "\" must be true or false";
        return false;
    }
    out = member->value.GetBool();
    return true;
}

// A member the bridge does not read is named, so a misspelt setting does not pass for its default.
void warnUnknown(const Value& object, std::initializer_list<const char*> known, const std::string& prefix,
                 std::vector<std::string>& warnings)
{
    for (const auto& member : object.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        bool isKnown = false;
        for (const char* k : known) {
            isKnown = isKnown || name == k;
        }
        if (!isKnown) {
            // The prefix tells where the name stood: a stray "bad" in the serial section is
            // reported as "serial.bad". The warning is logged at once, so it shows even when a
            // later error makes parseSettings drop the collected list.
            warnings.push_back("kiv: unknown setting \"" + prefix + name + "\" ignored");
            engine::log("%s", warnings.back().c_str());
        }
    }
}

bool readNumber(const Value& object, const char* name, double& out, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd()) {
        return true;
    }
    // Unlike readInt this takes whole numbers as well as fractions, so both 1 and 0.5 are fine for
    // a threshold.
    if (!member->value.IsNumber()) {
        error = std::string("kiv: \"") + name + "\" must be a number";
        return false;
    }
    out = member->value.GetDouble();
    return true;
}

bool parseSerial(const Value& object, SerialKivBridgeSettings& serial, std::vector<std::string>& warnings,
                 std::string& error)
{
    // Has to come before the first lookup, since the readers and warnUnknown may only be used on
    // an object.
    if (!object.IsObject()) {
        error = "kiv: \"serial\" must be an object";
        return false;
    }
    warnUnknown(object,
                {"ports", "scanSystemPorts", "baud", "format", "probeMs", "silenceMs", "registryFile", "raw",
                 "minResponseMicrosiemens", "heldMicrosiemens"},
                "serial.", warnings);
    SkinConductanceAnalyserSettings& analyser = serial.analyser;
    // The chain stops at the first reader that fails, so `error` holds the message for that
    // member. Values go straight into `serial`; their ranges are checked at the end, which covers
    // defaults and given values alike.
    if (!readBool(object, "scanSystemPorts", serial.scanSystemPorts, error) ||
        !readInt(object, "baud", serial.baud, error) || !readString(object, "format", serial.format, error) ||
        !readInt(object, "probeMs", serial.probeMs, error) || !readInt(object, "silenceMs", serial.silenceMs, error) ||
        !readString(object, "registryFile", serial.registryFile, error) ||
        !readNumber(object, "minResponseMicrosiemens", analyser.minResponseMicrosiemens, error) ||
        !readNumber(object, "heldMicrosiemens", analyser.heldMicrosiemens, error)) {
        return false;
    }
    const auto ports = object.FindMember("ports");
    if (ports != object.MemberEnd()) {
        if (!ports->value.IsArray()) {
            error = "kiv: \"serial\" \"ports\" must be an array of paths";
            return false;
        }
        // A given list replaces the default ports instead of adding to them, and an empty array
        // leaves none. An entry that fails below may leave the list half filled, which does no
        // harm because parseSettings then discards its whole local copy.
        serial.ports.clear();
        for (const Value& port : ports->value.GetArray()) {
            if (!port.IsString() || port.GetStringLength() == 0) {
                error = "kiv: \"serial\" \"ports\" must be an array of paths";
                return false;
            }
            serial.ports.push_back(port.GetString());
        }
    }
    const auto raw = object.FindMember("raw");
    if (raw != object.MemberEnd()) {
        if (!raw->value.IsObject()) {
            error = "kiv: \"serial\" \"raw\" must be an object";
            return false;
        }
        warnUnknown(raw->value, {"conversion", "calibration", "microsiemensPerCount", "offset"}, "serial.raw.", warnings);
        // The default applies when "raw" is present without "conversion". With no "raw" object at
        // all this block is skipped and the conversion stays as the settings struct has it.
        std::string conversion = "grove";
        if (!readString(raw->value, "conversion", conversion, error) ||
            !readNumber(raw->value, "calibration", serial.raw.calibration, error) ||
            !readNumber(raw->value, "microsiemensPerCount", serial.raw.microsiemensPerCount, error) ||
            !readNumber(raw->value, "offset", serial.raw.offset, error)) {
            return false;
        }
        if (conversion != "grove" && conversion != "linear") {
            error = "kiv: \"raw\" \"conversion\" must be \"grove\" or \"linear\"";
            return false;
        }
        serial.raw.kind = conversion == "grove" ? RawConversion::Grove : RawConversion::Linear;
        // Only the Grove conversion needs a positive calibration; a linear one passes whatever the
        // number is. Writing it as !(x > 0) also refuses NaN, for which x <= 0 would be false.
        if (serial.raw.kind == RawConversion::Grove && !(serial.raw.calibration > 0)) {
            error = "kiv: the Grove \"calibration\" must be above 0";
            return false;
        }
    }
    if (!SerialPorts::isSupportedBaud(serial.baud)) {
        error = "kiv: \"baud\" must be one of 9600, 19200, 38400, 57600, 115200, 230400";
        return false;
    }
    if (serial.format != "auto" && serial.format != "line" && serial.format != "raw") {
        error = "kiv: \"format\" must be \"auto\", \"line\" or \"raw\"";
        return false;
    }
    // Checked whichever members were given, so 1 ms is the shortest probe or silence time and a
    // threshold of exactly 0 is refused.
    if (serial.probeMs < 1 || serial.silenceMs < 1 || !(analyser.minResponseMicrosiemens > 0) ||
        !(analyser.heldMicrosiemens > 0)) {
        error = "kiv: the serial times and thresholds must be above 0";
        return false;
    }
    return true;
}

bool parseBluetooth(const Value& object, BluezKivBridgeSettings& bluetooth, std::vector<std::string>& warnings,
                    std::string& error)
{
    if (!object.IsObject()) {
        error = "kiv: \"bluetooth\" must be an object";
        return false;
    }
    warnUnknown(object, {"busAddress", "registryFile", "discoveryMs", "silenceMs", "ectopicShare"}, "bluetooth.",
                warnings);
    // Of the heart-rate analyser's settings only the ectopic share can be set here; the others
    // keep their defaults.
    if (!readString(object, "busAddress", bluetooth.busAddress, error) ||
        !readString(object, "registryFile", bluetooth.registryFile, error) ||
        !readInt(object, "discoveryMs", bluetooth.discoveryMs, error) ||
        !readInt(object, "silenceMs", bluetooth.silenceMs, error) ||
        !readNumber(object, "ectopicShare", bluetooth.analyser.ectopicShare, error)) {
        return false;
    }
    // The share is a fraction of the median beat, open at both ends: 0.2 passes, while 0 and 1 are
    // both refused.
    if (bluetooth.discoveryMs < 1 || bluetooth.silenceMs < 1 || !(bluetooth.analyser.ectopicShare > 0) ||
        bluetooth.analyser.ectopicShare >= 1) {
        error = "kiv: the Bluetooth times must be above 0 and \"ectopicShare\" between 0 and 1";
        return false;
    }
    return true;
}

// A replay file is either recorded analyser outputs or a raw recording the analyser reads first.
std::shared_ptr<KivRecording> loadReplay(const std::string& path, const SkinConductanceAnalyserSettings& analyser,
                                         std::string& error)
{
    // Binary mode hands the bytes over unchanged. The whole text is read up front because the
    // format checks and the parser chosen after them each start from its beginning.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "kiv: replay file cannot be read: " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto recording = std::make_shared<KivRecording>();
    // The order decides: beat intervals are looked for first, then raw conductance, and anything
    // else is taken as recorded outputs. Once a format is recognised, its parse error is final and
    // no other parser is tried.
    if (RrIntervalFile::looksLikeBeats(path, text.str())) {
        RrIntervalFile beats;
        if (!beats.parse(text.str(), error)) {
            // The right side is put together from the old `error` before the assignment, so the
            // parser's own message survives behind the path.
            error = "kiv: " + path + ": " + error;
            return nullptr;
        }
        // Beats go through the heart-rate analyser with its default settings; of `analyser` only
        // the output interval counts here. The result can be empty even though the file parsed
        // well, hence the check that follows.
        beats.analyse(HeartRateAnalyserSettings{}, analyser.outputIntervalMs, *recording);
        if (recording->samples().empty()) {
            error = "kiv: " + path + " is too short for one analyser output";
            return nullptr;
        }
        return recording;
    }
    if (RawConductanceRecording::looksRaw(text.str())) {
        RawConductanceRecording raw;
        if (!raw.parse(text.str(), error)) {
            error = "kiv: " + path + ": " + error;
            return nullptr;
        }
        *recording = raw.analyse(analyser);
        if (recording->samples().empty()) {
            error = "kiv: " + path + " is too short for one analyser output";
            return nullptr;
        }
        return recording;
    }
    if (!recording->parse(text.str(), error)) {
        error = "kiv: " + path + ": " + error;
        return nullptr;
    }
    return recording;
}

}  // namespace

SerialKivBridgeSettings KivBridgeFactory::defaultSerial()
{
    SerialKivBridgeSettings serial;
    // A relative name, which create() places under the writable path.
    serial.registryFile = "kiv-serial-registered.txt";
    return serial;
}

bool KivBridgeFactory::isBridgeName(const std::string& name)
{
    return name == "simulated" || name == "replay" || name == "serial" || name == "bluetooth";
}

// Changes `settings` directly, and only in the branch that matches, so a refused option leaves
// them untouched. A bare "replay" is refused because it names no file, although isBridgeName knows
// the word.
bool KivBridgeFactory::applySensorOption(const std::string& option, Settings& settings, std::string& error)
{
    if (option == "simulated" || option == "serial" || option == "bluetooth") {
        settings.bridge = option;
        return true;
    }
    // rfind with position 0 matches only at the start of the text. Both prefixes are 7 characters
    // long, so "serial:/dev/ttyUSB0" gives the port "/dev/ttyUSB0", and "serial:" with nothing
    // after it ends in the error below.
    if (option.rfind("serial:", 0) == 0 && option.size() > 7) {
        settings.bridge = "serial";
        settings.serial.ports = {option.substr(7)};
        // With a path given, that port is the only one named and the system's ports are not
        // scanned as well.
        settings.serial.scanSystemPorts = false;
        return true;
    }
    if (option.rfind("replay:", 0) == 0 && option.size() > 7) {
        settings.bridge = "replay";
        settings.replayFile = option.substr(7);
        return true;
    }
    error = "--sensor is simulated, serial, serial:PATH, bluetooth or replay:FILE, not \"" + option + "\"";
    return false;
}

bool KivBridgeFactory::parseSettings(const std::string& json, Settings& settings, std::string& error)
{
    rapidjson::Document doc;
    // The top level must be an object before any member is looked up; an array or a bare number is
    // valid JSON but stops here.
    if (!parseJsonText(json, &doc) || !doc.IsObject()) {
        error = "kiv: not a JSON object";
        return false;
    }
    Settings parsed;
    SimulatedKivBridgeSettings& sim = parsed.simulated;
    // readInt needs an int, so the seed makes a detour through one that starts from the default.
    // Cast back, a negative seed wraps round: -1 becomes 4294967295.
    int seed = static_cast<int>(sim.seed);
    if (!readString(doc, "bridge", parsed.bridge, error) ||
        !readString(doc, "replayFile", parsed.replayFile, error) ||
        !readString(doc, "profile", sim.profile, error) || !readInt(doc, "seed", seed, error) ||
        !readInt(doc, "outputIntervalMs", sim.outputIntervalMs, error) ||
        !readInt(doc, "discoveryIntervalMs", sim.discoveryIntervalMs, error) ||
        !readInt(doc, "connectDelayMs", sim.connectDelayMs, error) ||
        !readBool(doc, "bluetoothOn", sim.bluetoothOn, error) || !readBool(doc, "held", sim.held, error) ||
        !readString(doc, "heldScript", sim.heldScript, error) ||
        !readInt(doc, "heldSensor", sim.heldSensorID, error) ||
        !readString(doc, "registryFile", sim.registryFile, error) ||
        !readBool(doc, "paceDiscoveryByFrames", sim.paceDiscoveryByFrames, error) ||
        !readBool(doc, "loopRecording", sim.loopRecording, error)) {
        return false;
    }
    sim.seed = static_cast<uint32_t>(seed);
    // Every name read anywhere in this function at the top level has to be in this list too,
    // including the sections handled further down; a new setting left out of it would work but be
    // reported as unknown.
    warnUnknown(doc,
                {"bridge", "replayFile", "profile", "seed", "outputIntervalMs", "discoveryIntervalMs", "connectDelayMs",
                 "bluetoothOn", "held", "heldScript", "heldSensor", "registryFile", "paceDiscoveryByFrames",
                 "loopRecording", "sensors", "serial", "bluetooth"},
                "", parsed.warnings);
    if (!isBridgeName(parsed.bridge)) {
        error = "kiv: \"bridge\" must be \"simulated\", \"replay\", \"serial\" or \"bluetooth\"";
        return false;
    }
    const auto serial = doc.FindMember("serial");
    // The section is checked whichever bridge is chosen, so a mistake in it fails the load even
    // for the simulated bridge. applySensorOption can still switch to the serial bridge later, and
    // then relies on these values.
    if (serial != doc.MemberEnd() && !parseSerial(serial->value, parsed.serial, parsed.warnings, error)) {
        return false;
    }
    const auto bluetooth = doc.FindMember("bluetooth");
    if (bluetooth != doc.MemberEnd() && !parseBluetooth(bluetooth->value, parsed.bluetooth, parsed.warnings, error)) {
        return false;
    }
    // Only checks that a name was given; whether the file can be found and read shows in create().
    if (parsed.bridge == "replay" && parsed.replayFile.empty()) {
        error = "kiv: the replay bridge needs \"replayFile\"";
        return false;
    }
    if (sim.profile != "calm" && sim.profile != "stressed" && sim.profile != "mixed") {
        error = "kiv: \"profile\" must be \"calm\", \"stressed\" or \"mixed\"";
        return false;
    }
    // A discovery interval or connect delay of 0 is accepted, but the time between outputs must be
    // at least 1 ms.
    if (sim.outputIntervalMs < 1 || sim.discoveryIntervalMs < 0 || sim.connectDelayMs < 0) {
        error = "kiv: intervals must be positive";
        return false;
    }
    // The parsed segments are thrown away: this run only brings a bad script to light while
    // loading. The settings keep the script as text.
    std::vector<SimulatedKivBridge::HeldSegment> segments;
    if (!SimulatedKivBridge::parseHeldScript(sim.heldScript, segments, error)) {
        error = "kiv: " + error;
        return false;
    }

    const Value& root = doc;
    const auto sensors = root.FindMember("sensors");
    if (sensors != root.MemberEnd()) {
        if (!sensors->value.IsArray()) {
            error = "kiv: \"sensors\" must be an array";
            return false;
        }
        for (const Value& entry : sensors->value.GetArray()) {
            if (!entry.IsObject()) {
                error = "kiv: every sensor must be an object";
                return false;
            }
            // The list grows by one for each entry accepted, so its size is the zero-based index
            // of this entry: the first is labelled "sensors[0].".
            warnUnknown(entry,
                        {"name", "id", "battery", "version", "needsPairing", "failsToConnect", "connectFailCode",
                         "pairsByItself", "refusesConnect", "disconnectAfterMs", "heldScript"},
                        "sensors[" + std::to_string(sim.sensors.size()) + "].", parsed.warnings);
            SimulatedKivSensor sensor;
            // Without an "id" a sensor gets its position counted from 1. Given ids do not shift
            // that: with 2 on the first entry and none on the second, the second also gets 2 and
            // is refused as a duplicate.
            sensor.kivID = static_cast<int>(sim.sensors.size()) + 1;
            if (!readString(entry, "name", sensor.name, error) || !readInt(entry, "id", sensor.kivID, error) ||
                !readInt(entry, "battery", sensor.battery, error) ||
                !readString(entry, "version", sensor.version, error) ||
                !readBool(entry, "needsPairing", sensor.needsPairing, error) ||
                !readBool(entry, "failsToConnect", sensor.failsToConnect, error) ||
                !readInt(entry, "connectFailCode", sensor.connectFailCode, error) ||
                !readBool(entry, "pairsByItself", sensor.pairsByItself, error) ||
                !readString(entry, "refusesConnect", sensor.refusesConnect, error) ||
                !readInt(entry, "disconnectAfterMs", sensor.disconnectAfterMs, error) ||
                !readString(entry, "heldScript", sensor.heldScript, error)) {
                return false;
            }
            if (!sensor.refusesConnect.empty() && sensor.refusesConnect != "false" &&
                sensor.refusesConnect != "throw") {
                error = "kiv: \"refusesConnect\" must be \"\", \"false\" or \"throw\"";
                return false;
            }
            // The same trial parse as for the common script, this time with the sensor's id in the
            // message.
            std::vector<SimulatedKivBridge::HeldSegment> own;
            if (!SimulatedKivBridge::parseHeldScript(sensor.heldScript, own, error)) {
                error = "kiv: sensor " + std::to_string(sensor.kivID) + ": " + error;
                return false;
            }
            // 0 means "no saved sensor" to the program and -1 "no sensor" to the bridge.
            if (sensor.kivID < 1) {
                error = "kiv: sensor ids start at 1";
                return false;
            }
            // Comparing with the sensors already accepted is enough, since each later entry is
            // compared with this one in turn.
            for (const SimulatedKivSensor& other : sim.sensors) {
                if (other.kivID == sensor.kivID) {
                    error = "kiv: sensor id " + std::to_string(sensor.kivID) + " is used twice";
                    return false;
                }
            }
            sim.sensors.push_back(sensor);
        }
    }
    // No list at all is the one default sensor; an empty list is a machine with none in range.
    if (sensors == root.MemberEnd()) {
        sim.sensors.push_back(SimulatedKivSensor{});
    }
    // The only write to the caller's settings, made after the last check that can fail.
    settings = std::move(parsed);
    return true;
}

std::unique_ptr<KivBridge> KivBridgeFactory::create(const Settings& settings, std::string& error)
{
    auto& files = engine::FileUtils::getInstance();
    // A copy, because the path is rewritten and the copy is then moved into the bridge while
    // `settings` stays const. An empty registry name is passed on as it is.
    SimulatedKivBridgeSettings sim = settings.simulated;
    if (!sim.registryFile.empty() && !files.isAbsolutePath(sim.registryFile)) {
        sim.registryFile = files.getWritablePath() + sim.registryFile;
    }
    // An exception from a bridge's constructor or from loading a recording becomes a message and a
    // null result, so callers need only test the pointer.
    try {
        if (settings.bridge == "bluetooth") {
            BluezKivBridgeSettings bluetooth = settings.bluetooth;
            // Unlike the other two registries, an empty name here falls back to a default file, so
            // this bridge is always given a path.
            if (bluetooth.registryFile.empty()) {
                bluetooth.registryFile = "kiv-bluetooth.txt";
            }
            if (!files.isAbsolutePath(bluetooth.registryFile)) {
                bluetooth.registryFile = files.getWritablePath() + bluetooth.registryFile;
            }
            // "outputIntervalMs" is one top-level setting kept with the simulated bridge's; it is
            // copied over here so that the chosen bridge follows it.
            bluetooth.outputIntervalMs = settings.simulated.outputIntervalMs;
            return std::make_unique<BluezKivBridge>(std::move(bluetooth));
        }
        if (settings.bridge == "serial") {
            SerialKivBridgeSettings serial = settings.serial;
            if (!serial.registryFile.empty() && !files.isAbsolutePath(serial.registryFile)) {
                serial.registryFile = files.getWritablePath() + serial.registryFile;
            }
            serial.analyser.outputIntervalMs = settings.simulated.outputIntervalMs;
            return std::make_unique<SerialKivBridge>(std::move(serial));
        }
        if (settings.bridge == "replay") {
            // A relative replay file is looked up through the engine's file search, not placed
            // under the writable path as the registries are. An empty answer is taken as not
            // found.
            const std::string path = files.isAbsolutePath(settings.replayFile)
                                         ? settings.replayFile
                                         : files.fullPathForFilename(settings.replayFile);
            if (path.empty()) {
                error = "kiv: replay file not found: " + settings.replayFile;
                return nullptr;
            }
            // A raw recording is read with the thresholds of the "serial" section, so
            // "heldMicrosiemens" set there affects a replay as well.
            SkinConductanceAnalyserSettings analyser = settings.serial.analyser;
            analyser.outputIntervalMs = settings.simulated.outputIntervalMs;
            std::shared_ptr<KivRecording> recording = loadReplay(path, analyser, error);
            if (!recording) {
                return nullptr;
            }
            // The replay bridge takes the simulated bridge's settings too, with the registry path
            // already resolved above.
            return std::make_unique<ReplayKivBridge>(recording, std::move(sim));
        }
        // Any name not handled above ends up here; parseSettings has refused unknown ones, but a
        // Settings value filled in by hand gets the simulated bridge without an error.
        return std::make_unique<SimulatedKivBridge>(std::move(sim));
    } catch (const std::exception& e) {
        error = std::string("kiv: ") + e.what();
        return nullptr;
    }
}

}  // namespace Corvane
