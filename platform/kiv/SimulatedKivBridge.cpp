/*
 * Imitates a set of Bluetooth sensors in memory, answering calls at once and raising the matching
 * events later from a thread of its own. Calls change the sensor state under m_mutex and queue
 * actions with schedule(); run() carries these out when due, and between them produces outputs for
 * the sensors that stream. Events carry no more than an ID and a result code, so a listener
 * fetches the data with a getter such as getAnalyzerOutput(). Queued actions wait until
 * initializeKivManager() has started the thread, and shutdown() ends it for good.
 */
#include "platform/kiv/SimulatedKivBridge.h"

#include "platform/kiv/KivException.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Corvane {

namespace {

constexpr int ERR_UNKNOWN_SENSOR = 2;
constexpr int ERR_BLUETOOTH_OFF = 4;
// How often a discovery waiting for the main thread to pass two frames looks again.
constexpr int FRAME_POLL_MS = 5;
// How long after a connect the battery level is announced.
constexpr int BATTERY_DELAY_MS = 50;

// Reads seconds with an optional trailing "s" into whole milliseconds: "1.5s" gives 1500. On
// failure `ms` is left as it was.
bool parseSeconds(const std::string& text, int64_t& ms)
{
    std::string number = text;
    if (!number.empty() && number.back() == 's') {
        number.pop_back();
    }
    if (number.empty()) {
        return false;
    }
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    // The upper bound keeps the product within int64_t, and the isfinite test catches "nan", which
    // would pass both comparisons.
    if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) {
        return false;
    }
    ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    return true;
}

}  // namespace

// Splits the script at commas into segments, such as "held 0-60s, released 60-65s, held 65s-".
// Blank parts are skipped, so an empty script gives no segments and counts as valid. A range must
// be one word: "held 0 - 60s" has extra words and is refused.
bool SimulatedKivBridge::parseHeldScript(const std::string& script,
                                         std::vector<HeldSegment>& segments, std::string& error)
{
    segments.clear();
    std::istringstream parts(script);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::istringstream words(part);
        std::string state;
        std::string range;
        std::string extra;
        if (!(words >> state)) {
            continue;
        }
        if (!(words >> range) || (words >> extra) || (state != "held" && state != "released")) {
            error = "held script: '" + part + "' is not 'held|released FROM-TO'";
            return false;
        }
        const size_t dash = range.find('-');
        HeldSegment segment;
        segment.held = state == "held";
        bool ok = dash != std::string::npos && parseSeconds(range.substr(0, dash), segment.fromMs);
        // With nothing after the dash, as in "65s-", toMs keeps its default; heldNow() reads a
        // negative end as open. For "0-60s" the dash is at 1, so "0" and "60s" are parsed apart,
        // and an end not after its start is refused.
        if (ok && dash + 1 < range.size()) {
            ok = parseSeconds(range.substr(dash + 1), segment.toMs) && segment.toMs > segment.fromMs;
        }
        if (!ok) {
            error = "held script: bad time range '" + range + "' (e.g. 0-60s or 65s-)";
            return false;
        }
        segments.push_back(segment);
    }
    return true;
}

SimulatedKivBridge::SimulatedKivBridge(SimulatedKivBridgeSettings settings)
    : m_settings(std::move(settings)), m_framesPassed(std::make_shared<std::atomic<uint64_t>>(0))
{
    const std::string& profile = m_settings.profile;
    if (profile != "calm" && profile != "stressed" && profile != "mixed") {
        throw std::invalid_argument("unknown player profile '" + profile + "'");
    }
    std::string error;
    if (!parseHeldScript(m_settings.heldScript, m_heldScript, error)) {
        throw std::invalid_argument(error);
    }
    // An interval of zero would leave a stream due again the moment it had produced an output, and
    // the thread would never get to sleep.
    m_settings.outputIntervalMs = std::max(m_settings.outputIntervalMs, 1);
    m_bluetoothOn = m_settings.bluetoothOn;

    int driven = m_settings.heldSensorID;
    // An ID of -1 stands for the first sensor. The resolved ID is stored back, since heldNow() and
    // setHeld(bool) use it later.
    if (driven == -1 && !m_settings.sensors.empty()) {
        driven = m_settings.sensors.front().kivID;
    }
    m_settings.heldSensorID = driven;
    for (size_t i = 0; i < m_settings.sensors.size(); ++i) {
        Sensor sensor;
        sensor.config = m_settings.sensors[i];
        // Each sensor gets its own seed, so its random sequence repeats from run to run and does
        // not depend on how often the other sensors produce outputs.
        sensor.rng.seed(m_settings.seed + static_cast<uint32_t>(i));
        sensor.manualHeld = sensor.config.kivID == driven && m_settings.held;
        if (!parseHeldScript(sensor.config.heldScript, sensor.heldScript, error)) {
            throw std::invalid_argument("sensor " + std::to_string(sensor.config.kivID) + ": " + error);
        }
        // Until the first output is replayed, the sensor reports the held flag that output will
        // bring.
        if (sensor.config.recording && !sensor.config.recording->samples().empty()) {
            sensor.recordedHeld = sensor.config.recording->samples().front().held;
        }
        m_sensors.push_back(std::move(sensor));
    }
    // Has to come after the loop: IDs from the file are kept only if find() meets them in
    // m_sensors.
    loadRegistry();
}

SimulatedKivBridge::~SimulatedKivBridge()
{
    // The queued actions capture `this`, so the thread must be joined before the members they use
    // are destroyed.
    shutdown();
}

void SimulatedKivBridge::registerNatives(const KivNativeCallbacks& callbacks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks = callbacks;
}

// Ends the thread and leaves the actions still queued unrun. A second call finds nothing to join.
// It must not be called from an event callback, because those run on the bridge's thread, which
// cannot join itself.
void SimulatedKivBridge::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so that the thread cannot test m_stop, miss the notification and
        // then go to sleep. The join comes after the lock is released, as the thread needs it to
        // leave its loop.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SimulatedKivBridge::initializeKivManager(void*)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Further calls change nothing, and m_stop is not cleared again, so a bridge that was shut
    // down cannot be restarted.
    if (!m_started && !m_stop) {
        m_started = true;
        m_thread = std::thread([this] { run(); });
    }
}

// The bridge's thread: runs due actions and streams outputs, never raising a callback while the
// lock is held, since a callback may call straight back into the bridge.
void SimulatedKivBridge::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const TimePoint now = std::chrono::steady_clock::now();
        // m_pending is sorted by due time, so its front is the earliest action. TimePoint::max()
        // means that nothing is due at all.
        TimePoint next = m_pending.empty() ? TimePoint::max() : m_pending.front().due;
        Sensor* streaming = nullptr;
        for (Sensor& sensor : m_sensors) {
            // The strict comparison lets a queued action go first when an output is due at the
            // same instant. It also passes over a finished recording, whose next output time is
            // TimePoint::max().
            if (sensor.streaming && sensor.nextOutputAt < next) {
                next = sensor.nextOutputAt;
                streaming = &sensor;
            }
        }
        // After a wait everything is worked out anew, because the wake may come from an earlier
        // action, a new stream, a shutdown or nothing at all.
        if (next > now) {
            if (next == TimePoint::max()) {
                m_wake.wait(lock);
            } else {
                m_wake.wait_until(lock, next);
            }
            continue;
        }
        if (streaming != nullptr) {
            produceOutput(*streaming, now);
            const int kivID = streaming->config.kivID;
            // Copied while the lock is held, as registerNatives() may replace the table once it is
            // released. The ID is copied for the same stretch without the lock.
            const auto callback = m_callbacks.analyzerOutputAvailable;
            lock.unlock();
            if (callback != nullptr) {
                callback(kivID, 0);
            }
            lock.lock();
            continue;
        }
        // Taken out of the queue before unlocking: other threads may insert in front of it while
        // the action runs. Actions are entered without the lock and take it themselves where they
        // need it.
        std::function<void()> action = std::move(m_pending.front().action);
        m_pending.pop_front();
        lock.unlock();
        action();
        lock.lock();
    }
}

// Queues an action for the bridge's thread; the caller must hold m_mutex. Even a delay of 0 does
// not run it inside the call, which is what lets methods raise events while they still hold the
// lock.
void SimulatedKivBridge::schedule(int delayMs, std::function<void()> action)
{
    Pending pending{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                    std::move(action)};
    // upper_bound places the action behind those with the same due time, so equal times keep the
    // order in which they were queued.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), pending.due,
                               [](TimePoint due, const Pending& p) { return due < p.due; });
    m_pending.insert(at, std::move(pending));
    // The new action may be due before the time the thread is sleeping towards, so it has to look
    // again.
    m_wake.notify_all();
}

// Queues one sensor event, with `which` selecting the entry of the callback table. The caller must
// hold m_mutex, as for schedule().
void SimulatedKivBridge::raiseLater(int delayMs, SensorCallback KivNativeCallbacks::*which, int kivID,
                                    int result)
{
    schedule(delayMs, [this, which, kivID, result] {
        SensorCallback callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Looked up when the event is due rather than when it is queued, so callbacks
            // registered in the meantime are the ones called. A null entry drops the event.
            callback = m_callbacks.*which;
        }
        if (callback != nullptr) {
            callback(kivID, result);
        }
    });
}

void SimulatedKivBridge::raiseLater(int delayMs, SystemCallback KivNativeCallbacks::*which, int result)
{
    schedule(delayMs, [this, which, result] {
        SystemCallback callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            callback = m_callbacks.*which;
        }
        if (callback != nullptr) {
            callback(result);
        }
    });
}

// Returns the first sensor with this ID or null, and needs m_mutex held once the thread runs. The
// pointer stays good after unlocking, since m_sensors is filled in the constructor and not resized
// afterwards, but the fields behind it still need the lock.
SimulatedKivBridge::Sensor* SimulatedKivBridge::find(int kivID)
{
    for (Sensor& sensor : m_sensors) {
        if (sensor.config.kivID == kivID) {
            return &sensor;
        }
    }
    return nullptr;
}

// Decides whether the sensor counts as held. A recording comes first, then the sensor's own
// script, then the shared script if this is the driven sensor, and last the flag set by hand.
bool SimulatedKivBridge::heldNow(const Sensor& sensor, TimePoint now) const
{
    if (sensor.config.recording) {
        return sensor.recordedHeld;
    }
    const std::vector<HeldSegment>& script =
        !sensor.heldScript.empty() ? sensor.heldScript
        : sensor.config.kivID == m_settings.heldSensorID ? m_heldScript
                                                         : sensor.heldScript;
    // Script times count from the start of the stream, so without a stream no segment applies and
    // manualHeld decides.
    if (sensor.streaming) {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - sensor.streamStart).count();
        for (const HeldSegment& segment : script) {
            // The end is exclusive: with "held 0-60s, released 60-65s", 59999 ms is held and 60000
            // ms released. Where segments overlap the first one wins, and in a gap manualHeld
            // decides.
            if (ms >= segment.fromMs && (segment.toMs < 0 || ms < segment.toMs)) {
                return segment.held;
            }
        }
    }
    return sensor.manualHeld;
}

SimulatedKivBridge::TimePoint SimulatedKivBridge::nextOutputTime(const Sensor& sensor) const
{
    const auto& recording = sensor.config.recording;
    if (!recording) {
        // Counted from the time the last output was due, not from now, so small delays of the
        // thread do not add up.
        return sensor.nextOutputAt + std::chrono::milliseconds(m_settings.outputIntervalMs);
    }
    // A recording that has run out leaves the sensor streaming, but run() no longer picks it.
    if (sensor.replayIndex >= recording->samples().size()) {
        return TimePoint::max();
    }
    return sensor.streamStart + std::chrono::milliseconds(recording->samples()[sensor.replayIndex].timeMs);
}

// Fills the sensor's latest output and sets when the next one is due. run() calls it with m_mutex
// held and raises the event afterwards, so a callback that asks for the output finds it ready.
void SimulatedKivBridge::produceOutput(Sensor& sensor, TimePoint now)
{
    if (const auto& recording = sensor.config.recording) {
        const KivRecording::Sample& sample = recording->samples()[sensor.replayIndex];
        sensor.outputCount = static_cast<int>(sample.values.size());
        std::copy(sample.values.begin(), sample.values.end(), sensor.output);
        sensor.recordedHeld = sample.held;
        ++sensor.replayIndex;
        if (sensor.replayIndex == recording->samples().size() && m_settings.loopRecording) {
            sensor.replayIndex = 0;
            // Moves the origin of the recorded times, so that the next round starts one interval
            // after the last output. With outputs at 0 and 1000 ms and an interval of 500, the
            // second round begins at 1500 ms.
            sensor.streamStart += std::chrono::milliseconds(sample.timeMs + m_settings.outputIntervalMs);
        }
        // Recorded times are kept even when the thread is late: overdue outputs follow one another
        // at once and none is skipped.
        sensor.nextOutputAt = nextOutputTime(sensor);
        return;
    }

    // The player profile: per mille chances of relax, steady and no verdict; the rest is stress.
    struct Odds {
        uint32_t relax, steady, none;
    };
    // A calm draw of 0-549 is relax, 550-799 steady, 800-949 no verdict and 950-999 stress, which
    // is 5 percent. For a stressed player the bounds are 100, 200 and 350, leaving 65 percent for
    // stress.
    static constexpr Odds CALM{550, 250, 150};
    static constexpr Odds STRESSED{100, 100, 150};
    // A mixed player changes phase every 20 outputs: draws 0-19 are calm, 20-39 stressed, and so
    // on. The count is not reset by startStream(), so a new stream goes on in the phase where the
    // last one stopped.
    const bool calmPhase = m_settings.profile == "calm" ||
                           (m_settings.profile == "mixed" && (sensor.outputsDrawn / 20) % 2 == 0);
    const Odds& odds = calmPhase ? CALM : STRESSED;
    // Both numbers are drawn before the held state is looked at. Putting the sensor down therefore
    // changes the outputs but not the random sequence behind those that follow.
    const uint32_t draw = sensor.rng() % 1000;
    // The remainder is 0 to 600, so the jitter lies between -0.3 and 0.3 and the nearest whole
    // number to the output is still the trend.
    const double jitter = static_cast<double>(static_cast<int>(sensor.rng() % 601) - 300) / 1000.0;
    ++sensor.outputsDrawn;

    int trend = 2;
    if (draw < odds.relax) {
        trend = 1;
    } else if (draw < odds.relax + odds.steady) {
        trend = 3;
    } else if (draw < odds.relax + odds.steady + odds.none) {
        trend = 0;
    }
    if (!heldNow(sensor, now)) {
        trend = 0;  // nobody holds it: no skin contact, no verdict
    }
    // Conductance falls while relaxing and rises under stress; with a steady trend or no verdict
    // it stays where it is.
    if (trend == 1) {
        sensor.conductance -= 0.02;
    } else if (trend == 2) {
        sensor.conductance += 0.02;
    }
    sensor.output[0] = trend + jitter;
    sensor.output[1] = sensor.conductance;
    sensor.outputCount = 2;

    sensor.nextOutputAt = nextOutputTime(sensor);
    if (sensor.nextOutputAt < now) {
        // Fallen behind (a suspended machine): carry on at the steady rate instead of a burst.
        sensor.nextOutputAt = now + std::chrono::milliseconds(m_settings.outputIntervalMs);
    }
}

void SimulatedKivBridge::setHeld(bool held)
{
    // No lock here, because the overload takes m_mutex itself and locking it twice on one thread
    // is not allowed.
    setHeld(m_settings.heldSensorID, held);
}

void SimulatedKivBridge::setHeld(int kivID, bool held)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Sensor* sensor = find(kivID)) {
        sensor->manualHeld = held;
    }
}

void SimulatedKivBridge::holdSensor(int position, bool held)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Positions count from 1 in the order of the settings: position 1 is m_sensors[0]. Others are
    // ignored.
    if (position >= 1 && position <= static_cast<int>(m_sensors.size())) {
        m_sensors[static_cast<size_t>(position - 1)].manualHeld = held;
    }
}

void SimulatedKivBridge::holdSavedSensor(bool held)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The saved sensor is the one registered first; with nothing registered, the first simulated
    // sensor stands in.
    Sensor* sensor = m_registered.empty() ? nullptr : find(m_registered.front());
    if (sensor == nullptr && !m_sensors.empty()) {
        sensor = &m_sensors.front();
    }
    if (sensor != nullptr) {
        sensor->manualHeld = held;
    }
}

bool SimulatedKivBridge::isBluetoothOn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bluetoothOn;
}

void SimulatedKivBridge::pair(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Sensor* sensor = find(kivID)) {
        sensor->paired = true;
    }
}

void SimulatedKivBridge::powerOn(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Sensor* sensor = find(kivID)) {
        sensor->poweredOff = false;
    }
}

bool SimulatedKivBridge::isPoweredOff(int kivID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Sensor& sensor : m_sensors) {
        if (sensor.config.kivID == kivID) {
            return sensor.poweredOff;
        }
    }
    return false;
}

void SimulatedKivBridge::setBattery(int kivID, int level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Sensor* sensor = find(kivID);
    if (sensor == nullptr) {
        return;
    }
    sensor->config.battery = level;
    // The new level can be read at once through getBatteryLevel(); the event merely tells a
    // connected listener to do so.
    if (sensor->connected) {
        raiseLater(0, &KivNativeCallbacks::batteryLevelAvailable, kivID, 0);
    }
}

std::vector<std::string> SimulatedKivBridge::journal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_journal;
}

void SimulatedKivBridge::clearJournal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_journal.clear();
}

// Adds one journal line, such as "setName 7 Anna", or "connect 7" when there is no detail. The
// caller must hold m_mutex.
void SimulatedKivBridge::note(const std::string& call, int kivID, const std::string& detail)
{
    m_journal.push_back(call + " " + std::to_string(kivID) + (detail.empty() ? "" : " " + detail));
}

// Ends the connection, and any connect still on its way, with the disconnect event.
void SimulatedKivBridge::dropConnection(Sensor& sensor)
{
    // Raised even when nothing is connected: a connect under way remembers the number it started
    // with and gives up when it has changed.
    ++sensor.connection;
    if (!sensor.connected) {
        return;
    }
    sensor.connected = false;
    sensor.streaming = false;
    raiseLater(0, &KivNativeCallbacks::disconnected, sensor.config.kivID, 0);
}

void SimulatedKivBridge::setBluetoothOn(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bluetoothOn = on;
    if (on) {
        return;
    }
    for (Sensor& sensor : m_sensors) {
        dropConnection(sensor);
    }
    if (m_discovering) {
        m_discovering = false;
        // The discovery step still in the queue belongs to the old run number and will do nothing.
        // Switching Bluetooth on again restarts neither the discovery nor the connections.
        ++m_discoveryRun;
        raiseLater(0, &KivNativeCallbacks::discoveryComplete, 0);
    }
}

// ---- discovery -------------------------------------------------------------------------------

void SimulatedKivBridge::discoverKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bluetoothOn) {
        throw KivException(ERR_BLUETOOTH_OFF, "Bluetooth is off");
    }
    m_discovering = true;
    m_discovered.clear();
    // Calling this during a discovery starts over: the list is empty again, and the new number
    // makes the earlier run's queued step return without effect.
    const uint64_t run = ++m_discoveryRun;
    raiseLater(0, &KivNativeCallbacks::discoveryReady, 0);
    schedule(m_settings.discoveryIntervalMs, [this, run] { discoveryStep(run); });
}

// Announces one sensor per step and queues the next step. With three sensors, an interval of 100
// ms and no frame pacing, they appear at about 100, 200 and 300 ms and the discovery completes at
// 400.
void SimulatedKivBridge::discoveryStep(uint64_t run)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (run != m_discoveryRun || !m_discovering) {
        return;
    }
    // m_frameTicket numbers the announcements, and m_framesPassed holds the latest number the main
    // thread has got past. While it lags behind, the step queues itself again instead of blocking
    // the thread, which also has streams to serve.
    if (m_settings.paceDiscoveryByFrames && m_framesPassed->load() < m_frameTicket) {
        schedule(FRAME_POLL_MS, [this, run] { discoveryStep(run); });
        return;
    }
    for (size_t i = 0; i < m_sensors.size(); ++i) {
        // m_discovered holds positions in m_sensors, not IDs.
        const bool known = std::find(m_discovered.begin(), m_discovered.end(), i) != m_discovered.end();
        if (known || m_sensors[i].connected || m_sensors[i].poweredOff) {
            continue;  // a connected sensor does not advertise itself, a switched-off one cannot
        }
        m_discovered.push_back(i);
        const uint64_t ticket = ++m_frameTicket;
        const auto callback = m_callbacks.discovered;
        // Queued before the callback runs, so that a callback which cancels or restarts the
        // discovery also makes this step stale.
        schedule(m_settings.discoveryIntervalMs, [this, run] { discoveryStep(run); });
        lock.unlock();
        if (callback != nullptr) {
            callback(0);
        }
        if (m_settings.paceDiscoveryByFrames) {
            // Must follow the callback: the marker has to stand in the main-thread queue behind
            // whatever the callback posted there.
            markFramesAfter(ticket);
        }
        return;
    }
    // Reached when a step finds no further sensor to announce. The flag is cleared before the
    // callback, which may start a new discovery straight away.
    m_discovering = false;
    const auto callback = m_callbacks.discoveryComplete;
    lock.unlock();
    if (callback != nullptr) {
        callback(0);
    }
}

// The event just raised sits in the main-thread queue ahead of the first marker; the second
// marker is posted while the first runs, so it runs one drain (one frame) later.
void SimulatedKivBridge::markFramesAfter(uint64_t ticket)
{
    // The markers may still sit in the main-thread queue when the bridge is gone, so they hold the
    // counter weakly and do not touch `this`.
    std::weak_ptr<std::atomic<uint64_t>> passed = m_framesPassed;
    engine::MainThreadQueue::getInstance().post([passed, ticket] {
        engine::MainThreadQueue::getInstance().post([passed, ticket] {
            if (auto counter = passed.lock()) {
                counter->store(ticket);
            }
        });
    });
}

void SimulatedKivBridge::cancelDiscovery()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_discovering) {
        return;
    }
    m_discovering = false;
    // Makes the queued step stale, so this run completes once, through the event below. The
    // sensors found so far stay listed until the next discoverKivs().
    ++m_discoveryRun;
    raiseLater(0, &KivNativeCallbacks::discoveryComplete, 0);
}

bool SimulatedKivBridge::isDiscovering()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_discovering;
}

bool SimulatedKivBridge::isBluetoothActive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bluetoothOn;
}

std::optional<std::string> SimulatedKivBridge::getAllowedNameChars()
{
    return std::string(ALLOWED_NAME_CHARS);
}

int SimulatedKivBridge::getNumDiscoveredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_discovered.size());
}

std::optional<std::string> SimulatedKivBridge::getNameFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index outside the list gives no name, and in the ID getter -1. That can happen when a new
    // discovery empties the list between asking for the count and for an entry.
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        return std::nullopt;
    }
    return m_sensors[m_discovered[static_cast<size_t>(index)]].config.name;
}

int SimulatedKivBridge::getKivIDFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        return -1;
    }
    return m_sensors[m_discovered[static_cast<size_t>(index)]].config.kivID;
}

// ---- registration ----------------------------------------------------------------------------

int SimulatedKivBridge::getNumRegisteredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_registered.size());
}

std::optional<std::string> SimulatedKivBridge::getNameFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return std::nullopt;
    }
    if (Sensor* sensor = find(m_registered[static_cast<size_t>(index)])) {
        return sensor->config.name;
    }
    return std::nullopt;
}

int SimulatedKivBridge::getKivIDFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return -1;
    }
    return m_registered[static_cast<size_t>(index)];
}

void SimulatedKivBridge::registerKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown ID throws before anything is noted. A repeated registration does reach the
    // journal but leaves the list and its file alone.
    if (find(kivID) == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    note("register", kivID);
    if (std::find(m_registered.begin(), m_registered.end(), kivID) == m_registered.end()) {
        m_registered.push_back(kivID);
        saveRegistry();
    }
}

void SimulatedKivBridge::unregisterKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Noted even when the ID was not registered; the file is rewritten only if an entry was really
    // removed.
    note("unregister", kivID);
    const auto at = std::find(m_registered.begin(), m_registered.end(), kivID);
    if (at != m_registered.end()) {
        m_registered.erase(at);
        saveRegistry();
    }
}

void SimulatedKivBridge::loadRegistry()
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    std::ifstream in(m_settings.registryFile);
    int kivID = 0;
    // Reading stops at the end or at the first word that is not a number. Unknown and repeated IDs
    // are left out, and a file that cannot be opened leaves the list empty.
    while (in >> kivID) {
        if (find(kivID) != nullptr &&
            std::find(m_registered.begin(), m_registered.end(), kivID) == m_registered.end()) {
            m_registered.push_back(kivID);
        }
    }
}

void SimulatedKivBridge::saveRegistry() const
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    // Written aside and renamed, so that a crash never leaves half a list.
    const std::string temporary = m_settings.registryFile + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::trunc);
        for (int kivID : m_registered) {
            out << kivID << '\n';
        }
    }
    std::rename(temporary.c_str(), m_settings.registryFile.c_str());
}

// ---- connection ------------------------------------------------------------------------------

bool SimulatedKivBridge::connectToKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    note("connect", kivID);
    Sensor* requested = find(kivID);
    // refusesConnect chooses how the call itself refuses: "false" returns false and "throw" raises
    // an exception. Failures found later come as the result of the connected event, so true means
    // no more than that the attempt has begun.
    if (!m_bluetoothOn || requested == nullptr || requested->config.refusesConnect == "false") {
        return false;
    }
    if (requested->config.refusesConnect == "throw") {
        throw KivException(3, "the sensor must be paired first");
    }
    // If the number is 4 now and a disconnect makes it 5 before the delay is over, the action
    // below returns without raising an event.
    const uint64_t connection = requested->connection;
    schedule(m_settings.connectDelayMs, [this, kivID, connection] {
        std::unique_lock<std::mutex> l(m_mutex);
        // Not tested for null: the ID was found before queuing, and sensors are not removed.
        Sensor* sensor = find(kivID);
        if (sensor->connection != connection) {
            return;  // disconnected while the connect was on its way
        }
        int result = 0;
        // The order decides which result is reported: an existing connection answers 0 first, then
        // come a sensor out of reach, a configured failure and missing pairing.
        if (sensor->connected) {
            // Already connected: the answer is the same, with no second connection.
        } else if (!m_bluetoothOn || sensor->poweredOff) {
            result = 1;  // nothing answers
        } else if (sensor->config.failsToConnect) {
            result = sensor->config.connectFailCode;
        } else if (sensor->config.needsPairing && !sensor->paired) {
            // With the pairing guide followed, the next try connects.
            sensor->paired = sensor->config.pairsByItself;
            result = 3;
        } else {
            sensor->connected = true;
            raiseLater(BATTERY_DELAY_MS, &KivNativeCallbacks::batteryLevelAvailable, kivID, 0);
            if (sensor->config.disconnectAfterMs >= 0) {
                // Ties the timer to this one connection. If the sensor has been dropped and
                // connected again by then, the number has moved on and the new connection is left
                // alone.
                const uint64_t made = sensor->connection;
                schedule(sensor->config.disconnectAfterMs, [this, kivID, made] {
                    std::lock_guard<std::mutex> g(m_mutex);
                    Sensor* gone = find(kivID);
                    if (gone->connection == made) {
                        dropConnection(*gone);
                    }
                });
            }
        }
        const auto callback = m_callbacks.connected;
        l.unlock();
        if (callback != nullptr) {
            callback(kivID, result);
        }
    });
    return true;
}

void SimulatedKivBridge::disconnectFromKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    note("disconnect", kivID);
    if (Sensor* sensor = find(kivID)) {
        dropConnection(*sensor);
    }
}

bool SimulatedKivBridge::isConnected(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    return sensor != nullptr && sensor->connected;
}

// ---- requests answered later -----------------------------------------------------------------

bool SimulatedKivBridge::setName(int kivID, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Sensor* sensor = find(kivID);
    // The name must have 1 to MAX_NAME_LENGTH characters, all from the allowed set. The journal
    // records the attempt before this is enforced, so refused names appear there too.
    const bool allowed = !name.empty() && name.size() <= MAX_NAME_LENGTH &&
                         name.find_first_not_of(ALLOWED_NAME_CHARS) == std::string::npos;
    note("setName", kivID, name);
    if (sensor == nullptr || !sensor->connected || !allowed) {
        return false;
    }
    schedule(m_settings.connectDelayMs, [this, kivID, name] {
        std::unique_lock<std::mutex> l(m_mutex);
        // The name changes only now, after the delay, so getName() gives the old one until just
        // before the event.
        find(kivID)->config.name = name;
        const auto callback = m_callbacks.setNameComplete;
        l.unlock();
        if (callback != nullptr) {
            callback(kivID, 0);
        }
    });
    return true;
}

bool SimulatedKivBridge::requestName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    if (sensor == nullptr || !sensor->connected) {
        return false;
    }
    // Only the event waits; getName() can be read at any time, even without a connection.
    raiseLater(m_settings.connectDelayMs / 2, &KivNativeCallbacks::nameAvailable, kivID, 0);
    return true;
}

bool SimulatedKivBridge::requestVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    if (sensor == nullptr || !sensor->connected) {
        return false;
    }
    raiseLater(m_settings.connectDelayMs / 2, &KivNativeCallbacks::versionAvailable, kivID, 0);
    return true;
}

bool SimulatedKivBridge::ping(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    if (sensor == nullptr || !sensor->connected) {
        return false;
    }
    raiseLater(m_settings.connectDelayMs / 2, &KivNativeCallbacks::pingResponse, kivID, 0);
    return true;
}

// ---- readings --------------------------------------------------------------------------------

int SimulatedKivBridge::getBatteryLevel(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    // Unlike getName(), which answers with nothing, the battery getters throw for an unknown ID. A
    // connection is not needed.
    if (sensor == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    return sensor->config.battery;
}

int SimulatedKivBridge::getBatteryEvent(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (find(kivID) == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    return 0;
}

std::optional<std::string> SimulatedKivBridge::getName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Sensor* sensor = find(kivID)) {
        return sensor->config.name;
    }
    return std::nullopt;
}

std::optional<std::string> SimulatedKivBridge::getVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Sensor* sensor = find(kivID)) {
        return sensor->config.version;
    }
    return std::nullopt;
}

void SimulatedKivBridge::startStream(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Sensor* sensor = find(kivID);
    note("startStream", kivID);
    // Starting a running stream again must not reset its clock, as that would begin the script or
    // recording anew. The journal still records the call.
    if (sensor == nullptr || !sensor->connected || sensor->streaming) {
        return;
    }
    sensor->streaming = true;
    sensor->streamStart = std::chrono::steady_clock::now();
    sensor->replayIndex = 0;
    // nextOutputTime() adds the interval to the previous nextOutputAt, which is out of date here,
    // so the first generated output is timed from the stream's start. A recording is timed from
    // streamStart and can use it.
    sensor->nextOutputAt = sensor->config.recording ? nextOutputTime(*sensor)
                                                    : sensor->streamStart + std::chrono::milliseconds(
                                                                                m_settings.outputIntervalMs);
    // Besides raising the event, this wakes the thread, which would otherwise sleep on without
    // knowing of the new output time.
    raiseLater(0, &KivNativeCallbacks::streamingChanged, kivID, 0);
}

void SimulatedKivBridge::stopStream(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Sensor* sensor = find(kivID);
    note("stopStream", kivID);
    if (sensor != nullptr && sensor->streaming) {
        // The last output is kept, so getAnalyzerOutput() still answers after the stream has
        // stopped.
        sensor->streaming = false;
        raiseLater(0, &KivNativeCallbacks::streamingChanged, kivID, 0);
    }
}

bool SimulatedKivBridge::isStreaming(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    return sensor != nullptr && sensor->streaming;
}

bool SimulatedKivBridge::isActive(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    // Being held counts without a stream too; heldNow() then looks at the recorded or the manual
    // state.
    return sensor != nullptr && sensor->connected && heldNow(*sensor, std::chrono::steady_clock::now());
}

int SimulatedKivBridge::getAnalyzerOutput(int kivID, double* out, int capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Sensor* sensor = find(kivID);
    // A negative count means there is no output to read yet.
    if (sensor == nullptr || sensor->outputCount < 0) {
        return -1;
    }
    // Copies no more than fits but returns the full count: with 4 values and a capacity of 2, two
    // are copied and 4 is returned, which tells the caller that some are missing.
    std::copy_n(sensor->output, std::min(sensor->outputCount, std::max(capacity, 0)), out);
    return sensor->outputCount;
}

// ---- power -----------------------------------------------------------------------------------

void SimulatedKivBridge::reset(int kivID)
{
    // A reset restarts the sensor: it drops its connection and is back at once.
    disconnectFromKiv(kivID);
}

// Off, the sensor cannot be found or connected until it is switched on again (powerOn).
void SimulatedKivBridge::powerOff(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    note("powerOff", kivID);
    if (Sensor* sensor = find(kivID)) {
        sensor->poweredOff = true;
        // Also cancels a connect on its way, through the connection number. Later attempts are
        // still accepted but end with result 1.
        dropConnection(*sensor);
    }
}

void SimulatedKivBridge::suspend()
{
    std::vector<int> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Sensor& sensor : m_sensors) {
            if (sensor.connected) {
                dropped.push_back(sensor.config.kivID);
            }
        }
        // Kept for resume(), which reconnects these sensors.
        m_suspendedIDs = dropped;
        // A discovery cut short by the suspend still ends with its complete event: the
        // connection screens wait for it.
        if (m_discovering) {
            m_discovering = false;
            ++m_discoveryRun;
            raiseLater(0, &KivNativeCallbacks::discoveryComplete, 0);
        }
    }
    // Done after the lock is released, because disconnectFromKiv() takes it itself. This also puts
    // a disconnect line in the journal for each sensor.
    for (int kivID : dropped) {
        disconnectFromKiv(kivID);
    }
}

void SimulatedKivBridge::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> reconnect = std::move(m_suspendedIDs);
    // A moved-from vector may hold anything, so it is emptied explicitly; a second resume() then
    // reconnects nothing.
    m_suspendedIDs.clear();
    schedule(m_settings.connectDelayMs, [this, reconnect] {
        std::unique_lock<std::mutex> l(m_mutex);
        std::vector<int> connected;
        for (int kivID : reconnect) {
            Sensor* sensor = find(kivID);
            // A sensor that has been connected by other means gets no second event. Streams do not
            // come back by themselves: dropping the connection ended them, and startStream() has
            // to be called again.
            if (m_bluetoothOn && !sensor->connected) {
                sensor->connected = true;
                connected.push_back(kivID);
            }
        }
        // The whole table is copied, since several callbacks follow without the lock.
        const KivNativeCallbacks callbacks = m_callbacks;
        l.unlock();
        for (int kivID : connected) {
            if (callbacks.connected != nullptr) {
                callbacks.connected(kivID, 0);
            }
        }
        // Comes after the connected events, and also when no sensor was reconnected.
        if (callbacks.systemResumed != nullptr) {
            callbacks.systemResumed(0);
        }
    });
}

}  // namespace Corvane
