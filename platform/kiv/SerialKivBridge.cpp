/*
 * Finds skin-conductance boards on serial ports, connects to them, and turns the lines they send
 * into analyser outputs and events for the registered callbacks. One worker thread runs queued
 * tasks in order, such as discoveries and connects, while each connection has a reader thread that
 * feeds its own analyser. m_mutex guards the devices, the lists and the task queue that these
 * threads share with the callers. Callbacks are raised with the mutex free, since the bridge's own
 * methods take it. Queued tasks wait until initializeKivManager has started the worker.
 */
#include "platform/kiv/SerialKivBridge.h"

#include "platform/kiv/KivException.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Corvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ERR_UNKNOWN_SENSOR = 2;
constexpr int FRAME_POLL_MS = 5;
// A reader looks at the clock at least this often, for silence and late answers.
constexpr int READER_TICK_MS = 100;
// A board of the line protocol answers a rename within this.
constexpr int RENAME_TIMEOUT_MS = 2000;
// Readings a probe needs to take a port for a raw board.
constexpr int RAW_READINGS_TO_AGREE = 3;
// Samples of the line protocol a probe waits for (with the name, if the board says it).
constexpr int SAMPLES_TO_AGREE = 2;
// The line protocol's clock may restart (a board reset) or jump; past this a gap is a new start.
constexpr uint32_t MAX_SAMPLE_GAP_MS = 5000;
// Raw readings that arrive together are spaced at least this far apart in signal time.
constexpr double RAW_MIN_STEP_SECONDS = 1.0 / 128;

int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void closePort(int fd)
{
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
}

void writeAll(int fd, const std::string& line)
{
    // A port may accept only part of a line in one write, so the loop carries on from where the
    // last write stopped.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) {
            return;  // a full or broken line: the reader notices a broken one
        }
        done += static_cast<size_t>(n);
    }
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- identity --------------------------------------------------------------------------------

int SerialKivBridge::idForKey(const std::string& key)
{
    // FNV-1a: the same board gets the same id in every run, without a table to keep.
    uint32_t hash = 2166136261u;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    // The mask keeps ids from being negative, as the index lookups use -1 for "none". A hash of
    // 0x80000000 masks to 0 and becomes 1.
    const int id = static_cast<int>(hash & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

// The prefixes keep the two kinds of key apart, and connect looks for "usb:" to know that the
// board can be searched for on other ports. A board known by its path counts as another board when
// it appears on a different path.
std::string SerialKivBridge::keyFor(const SerialPortInfo& port)
{
    // A USB board keeps its serial number when it comes back on another /dev/ttyACM number.
    return port.usbSerial.empty() ? "path:" + port.path : "usb:" + port.usbSerial;
}

// Throws std::invalid_argument for a baud rate or format it cannot use, before the registry is
// read. loadRegistry needs no lock here, because no other thread knows the object yet.
SerialKivBridge::SerialKivBridge(SerialKivBridgeSettings settings, std::shared_ptr<SerialPorts> ports)
    : m_settings(std::move(settings)),
      m_ports(std::move(ports)),
      m_framesPassed(std::make_shared<std::atomic<uint64_t>>(0))
{
    if (!SerialPorts::isSupportedBaud(m_settings.baud)) {
        throw std::invalid_argument("unsupported baud rate " + std::to_string(m_settings.baud));
    }
    if (m_settings.format != "auto" && m_settings.format != "line" && m_settings.format != "raw") {
        throw std::invalid_argument("serial format must be auto, line or raw");
    }
    loadRegistry();
}

SerialKivBridge::~SerialKivBridge()
{
    shutdown();
}

void SerialKivBridge::registerNatives(const KivNativeCallbacks& callbacks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks = callbacks;
}

void SerialKivBridge::initializeKivManager(void*)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The worker is started once. After shutdown, which leaves m_stop set, a further call starts
    // nothing.
    if (!m_started && !m_stop) {
        m_started = true;
        m_worker = std::thread([this] { work(); });
    }
}

// The order matters: m_stop goes up first so that connect takes up no new board, then the worker
// is joined, then the boards are dropped. Dropping before the join could miss a connection the
// worker was just making. The joins happen with the mutex free, because the worker and the readers
// need it to finish.
void SerialKivBridge::shutdown()
{
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // A discovery under way compares its number with this one and ends at its next check.
        ++m_discoveryRun;
        m_callbacks = KivNativeCallbacks{};  // nothing is raised from here on
        for (const auto& device : m_devices) {
            ids.push_back(device->kivID);
        }
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    for (int kivID : ids) {
        drop(kivID, false);
    }
}

// ---- the worker: discovery, connects, resumes ---------------------------------------------------

void SerialKivBridge::post(std::function<void()> task)
{
    // The caller must hold m_mutex. Locking it here would hang, as the methods that post already
    // have it and a std::mutex cannot be taken twice by one thread.
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

// Runs the tasks one at a time in the order they were posted, so the events they raise keep that
// order too. The mutex is released around each task, because tasks lock it themselves. Once m_stop
// is set, tasks still in the queue are not run.
void SerialKivBridge::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        if (m_stop) {
            return;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

// Copies the pointer under the lock and calls it after letting go. With the lock held, the first
// question the callback asked the bridge would hang. A callback that was not set is skipped.
void SerialKivBridge::raise(SensorCallback KivNativeCallbacks::*which, int kivID, int result)
{
    SensorCallback callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callbacks.*which;
    }
    if (callback != nullptr) {
        callback(kivID, result);
    }
}

void SerialKivBridge::raise(void (*KivNativeCallbacks::*which)(int), int result)
{
    void (*callback)(int) = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callbacks.*which;
    }
    if (callback != nullptr) {
        callback(result);
    }
}

// The caller holds m_mutex. The pointer stays good when more devices are added, since the list
// owns each Device through its own allocation and growing it moves only the owning pointers.
SerialKivBridge::Device* SerialKivBridge::find(int kivID)
{
    for (const auto& device : m_devices) {
        if (device->kivID == kivID) {
            return device.get();
        }
    }
    return nullptr;
}

// Finds the device of this key or makes one. An id already in use is not given twice: if a new key
// hashes to 41 and 41 is taken, the board gets 42. Apart from the constructor's registry load, the
// caller holds m_mutex.
SerialKivBridge::Device& SerialKivBridge::deviceFor(const std::string& key)
{
    for (const auto& device : m_devices) {
        if (device->key == key) {
            return *device;
        }
    }
    int kivID = idForKey(key);
    while (find(kivID) != nullptr) {
        kivID = kivID == 0x7fffffff ? 1 : kivID + 1;  // two keys with one hash: the next free id
    }
    auto device = std::make_unique<Device>();
    device->kivID = kivID;
    device->key = key;
    m_devices.push_back(std::move(device));
    return *m_devices.back();
}

// ---- probing ---------------------------------------------------------------------------------

SerialKivBridge::Probe SerialKivBridge::probe(SerialPorts& ports, const SerialPortInfo& port,
                                              const SerialKivBridgeSettings& settings)
{
    Probe result;
    const int fd = ports.open(port.path, settings.baud);
    if (fd < 0) {
        // errno has to be read straight after the failed open, before another call can change it.
        result.reason = SerialPorts::explainOpenFailure(port.path, errno);
        return result;
    }
    writeAll(fd, "?\n");
    LineSplitter splitter;
    int samples = 0;
    int readings = 0;
    int garbage = 0;
    bool said = false;
    const auto start = Clock::now();
    bool done = false;
    bool broken = false;
    while (!done && !broken && msSince(start) < settings.probeMs) {
        pollfd watch{fd, POLLIN, 0};
        // The deadline may pass between the loop test and this line. Without the clamp the timeout
        // would be negative, which makes poll wait without end.
        const int left = static_cast<int>(std::max<int64_t>(settings.probeMs - msSince(start), 0));
        if (::poll(&watch, 1, std::min(left, READER_TICK_MS)) < 0 && errno != EINTR) {
            break;
        }
        // A hang-up with input still waiting is not the end yet: the remaining bytes are read
        // first. After an interrupted poll, revents still holds its initial zero and the loop goes
        // round again.
        if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (watch.revents & POLLIN) == 0) {
            broken = true;
            break;
        }
        if ((watch.revents & POLLIN) == 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            // A read of zero bytes means that the port has closed, while EAGAIN and EINTR mean
            // only that nothing came this time.
            broken = n == 0 || (errno != EAGAIN && errno != EINTR);
            continue;
        }
        splitter.feed(buffer, static_cast<size_t>(n), [&](const char* line, size_t length, bool bad) {
            // One read can bring several lines; those after the decision are ignored.
            if (done) {
                return;
            }
            const SkinConductanceLine parsed = bad ? SkinConductanceLine{SkinConductanceLine::Garbage}
                                                   : SkinConductanceLine::parse(line, length);
            switch (parsed.kind) {
            case SkinConductanceLine::Sample:
                ++samples;
                break;
            case SkinConductanceLine::Name:
                result.name = parsed.text;
                said = true;
                break;
            case SkinConductanceLine::Version:
                result.version = parsed.text;
                break;
            case SkinConductanceLine::Battery:
                result.battery = static_cast<int>(parsed.value);
                break;
            case SkinConductanceLine::Reading:
                ++readings;
                break;
            case SkinConductanceLine::Garbage:
                ++garbage;
                break;
            case SkinConductanceLine::Blank:
                break;
            }
            // With a name heard, two samples are enough; without one it takes four, so a board
            // that does not give its name still passes. Raw needs three readings and no sample at
            // all, so a port that has sent a sample is not taken for a raw board.
            const bool lineOk = settings.format != "raw" && samples >= SAMPLES_TO_AGREE &&
                                (said || samples >= 2 * SAMPLES_TO_AGREE);
            const bool rawOk = settings.format != "line" && readings >= RAW_READINGS_TO_AGREE && samples == 0;
            if (lineOk) {
                result.ok = true;
                result.format = Format::Line;
                done = true;
            } else if (rawOk) {
                result.ok = true;
                result.format = Format::Raw;
                done = true;
            }
        });
    }
    closePort(fd);
    if (!result.ok) {
        const std::string waited = std::to_string(settings.probeMs) + " ms";
        // The first reason that fits is used, so the order counts. A port that closed is reported
        // as closed even if it sent lines before, and a clash with the chosen format comes before
        // the guess at a wrong baud rate.
        if (broken) {
            result.reason = port.path + " closed while being asked (unplugged?)";
        } else if (samples > 0 && settings.format == "raw") {
            result.reason = port.path + " speaks the line protocol, but the settings ask for raw readings";
        } else if (readings > 0 && settings.format == "line") {
            result.reason = port.path + " prints raw readings, but the settings ask for the line protocol";
        } else if (garbage > 0 || samples + readings > 0) {
            result.reason = port.path + " sends no skin-conductance samples that can be read (a wrong baud rate, " +
                            std::to_string(settings.baud) + "?)";
        } else {
            result.reason = port.path + " said nothing within " + waited;
        }
    }
    return result;
}

std::vector<SerialPortReport> SerialKivBridge::survey(const SerialKivBridgeSettings& settings, SerialPorts& ports)
{
    std::vector<SerialPortReport> reports;
    std::vector<SerialPortInfo> all = ports.list(settings.ports);
    std::vector<std::thread> probes;
    // Sized before any thread starts, because the probes write into its entries by reference and
    // it must not grow meanwhile. Each thread writes only the entry of its own index, so no lock
    // is needed.
    reports.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        reports[i].port = all[i];
        // A "native" port is passed over whatever the settings say; with scanSystemPorts off, only
        // "listed" ports are probed.
        if (all[i].transport == "native" || (!settings.scanSystemPorts && all[i].transport != "listed")) {
            reports[i].reason = all[i].path + " is a built-in serial port; add it to the \"serial\" \"ports\" setting "
                                              "to look for a board on it";
            if (all[i].transport != "native") {
                reports[i].reason = all[i].path + " is not looked at (\"scanSystemPorts\" is off)";
            }
            continue;
        }
        probes.emplace_back([&reports, &ports, &settings, i] {
            const Probe found = probe(ports, reports[i].port, settings);
            reports[i].usable = found.ok;
            reports[i].format = found.format == Format::Line ? "line" : "raw";
            reports[i].name = !found.name.empty() ? found.name : reports[i].port.product;
            reports[i].reason = found.reason;
        });
    }
    for (std::thread& thread : probes) {
        thread.join();
    }
    return reports;
}

// ---- discovery -------------------------------------------------------------------------------

void SerialKivBridge::discoverKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each discovery has its own number. Starting a new one makes the number of a run still under
    // way out of date, and that run then ends without raising a completion.
    const uint64_t run = ++m_discoveryRun;
    m_discovering = true;
    m_discovered.clear();
    post([this, run] {
        raise(&KivNativeCallbacks::discoveryReady, 0);
        discover(run);
    });
}

// Runs on the worker, so connects queued meanwhile wait for it. The ports are probed side by side
// and take about one probeMs together: four silent ports at 2500 ms need about 2.5 s, not 10 s.
// Boards are announced only after the last probe has ended, in the order of the port list.
void SerialKivBridge::discover(uint64_t run)
{
    SerialKivBridgeSettings settings;
    std::vector<std::string> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings;
        for (const auto& device : m_devices) {
            if (device->connected || device->connecting) {
                open.push_back(device->path);  // a connected board does not answer a probe
            }
        }
    }
    std::vector<SerialPortInfo> ports;
    for (SerialPortInfo& port : m_ports->list(settings.ports)) {
        const bool looked = port.transport == "listed" ||
                            (settings.scanSystemPorts && (port.transport == "usb" || port.transport == "bluetooth"));
        if (looked && std::find(open.begin(), open.end(), port.path) == open.end()) {
            ports.push_back(std::move(port));
        }
    }
    std::vector<Probe> probes(ports.size());
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < ports.size(); ++i) {
            threads.emplace_back([this, &probes, &ports, &settings, i] { probes[i] = probe(*m_ports, ports[i], settings); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        if (!probes[i].ok) {
            continue;
        }
        // Holds back the next board until the main thread has had its turn with the previous one.
        // False means that this run is over, and whoever ended it sees to the completion event.
        if (!waitForFrames(run)) {
            return;
        }
        uint64_t ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked again under the lock, since the discovery may have been cancelled or
            // restarted just after the wait.
            if (run != m_discoveryRun || !m_discovering) {
                return;
            }
            Device& device = deviceFor(keyFor(ports[i]));
            device.path = ports[i].path;
            device.format = probes[i].format;
            // The name the board gave comes first, then the port's product text, then a made-up
            // one: /dev/ttyACM0 becomes "GSR ttyACM0".
            device.name = !probes[i].name.empty()     ? probes[i].name
                          : !ports[i].product.empty() ? ports[i].product.substr(0, MAX_NAME_LENGTH)
                                                      : ("GSR " + baseName(ports[i].path)).substr(0, MAX_NAME_LENGTH);
            // Version and battery are replaced only when the probe heard them, so values known
            // from earlier stay.
            if (!probes[i].version.empty()) {
                device.version = probes[i].version;
            }
            if (probes[i].battery >= 0) {
                device.battery = probes[i].battery;
            }
            // Two ports whose boards report the same USB serial number lead to one device, which
            // must be listed once.
            if (std::find(m_discovered.begin(), m_discovered.end(), device.kivID) == m_discovered.end()) {
                m_discovered.push_back(device.kivID);
            }
            if (std::find(m_registered.begin(), m_registered.end(), device.kivID) != m_registered.end()) {
                saveRegistry();  // a registered board may have moved to another path
            }
            // With pacing on, each ticket given out has to be marked below, or the next
            // waitForFrames would go on waiting until the run is ended from outside.
            ticket = ++m_frameTicket;
        }
        raise(&KivNativeCallbacks::discovered, 0);
        if (settings.paceDiscoveryByFrames) {
            markFramesAfter(ticket);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // cancelDiscovery raises the completion itself, so a run ended that way must not raise a
        // second one.
        if (run != m_discoveryRun || !m_discovering) {
            return;
        }
        m_discovering = false;
    }
    raise(&KivNativeCallbacks::discoveryComplete, 0);
}

// Holds the worker until the last ticket has been passed: with ticket 3 given out and 2 stored it
// waits, and goes on once the marker stores 3. The marker does not notify m_wake, so the wait
// looks again every 5 ms. With pacing off it returns at once.
bool SerialKivBridge::waitForFrames(uint64_t run)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_settings.paceDiscoveryByFrames && m_framesPassed->load() < m_frameTicket) {
        if (m_stop || run != m_discoveryRun) {
            return false;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(FRAME_POLL_MS));
    }
    return !m_stop && run == m_discoveryRun;
}

// The event just raised sits in the main-thread queue ahead of the first marker; the second is
// posted while the first runs, so it runs one drain later.
void SerialKivBridge::markFramesAfter(uint64_t ticket)
{
    // The markers may still be in the queue when the bridge is gone. A weak pointer lets them find
    // no counter and do nothing.
    std::weak_ptr<std::atomic<uint64_t>> passed = m_framesPassed;
    engine::MainThreadQueue::getInstance().post([passed, ticket] {
        engine::MainThreadQueue::getInstance().post([passed, ticket] {
            if (auto counter = passed.lock()) {
                counter->store(ticket);
            }
        });
    });
}

void SerialKivBridge::cancelDiscovery()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_discovering) {
        return;
    }
    m_discovering = false;
    ++m_discoveryRun;
    // Raising directly would hang, as raise takes the mutex held here. Through the queue, the
    // completion also comes after the discovery that the worker is running has returned.
    post([this] { raise(&KivNativeCallbacks::discoveryComplete, 0); });
}

bool SerialKivBridge::isDiscovering()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_discovering;
}

bool SerialKivBridge::isBluetoothActive()
{
    return true;  // a serial line needs no radio of the program's
}

std::optional<std::string> SerialKivBridge::getAllowedNameChars()
{
    return std::string(ALLOWED_NAME_CHARS);
}

int SerialKivBridge::getNumDiscoveredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_discovered.size());
}

std::optional<std::string> SerialKivBridge::getNameFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        return std::nullopt;
    }
    // Ids enter m_discovered only from a Device in m_devices, and nothing here takes devices out,
    // so find has an answer.
    return find(m_discovered[static_cast<size_t>(index)])->name;
}

int SerialKivBridge::getKivIDFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        return -1;
    }
    return m_discovered[static_cast<size_t>(index)];
}

// ---- registration ----------------------------------------------------------------------------

int SerialKivBridge::getNumRegisteredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_registered.size());
}

std::optional<std::string> SerialKivBridge::getNameFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return std::nullopt;
    }
    return find(m_registered[static_cast<size_t>(index)])->name;
}

int SerialKivBridge::getKivIDFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return -1;
    }
    return m_registered[static_cast<size_t>(index)];
}

void SerialKivBridge::registerKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sensor must be known already, from a discovery or from the registry file. Registering it
    // a second time changes nothing and writes no file.
    if (find(kivID) == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    if (std::find(m_registered.begin(), m_registered.end(), kivID) == m_registered.end()) {
        m_registered.push_back(kivID);
        saveRegistry();
    }
}

void SerialKivBridge::unregisterKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto at = std::find(m_registered.begin(), m_registered.end(), kivID);
    if (at != m_registered.end()) {
        // Only the registration goes. The Device stays in m_devices, so an open connection carries
        // on and the board can be registered again.
        m_registered.erase(at);
        saveRegistry();
    }
}

// One board a line: id, key, path, format, name (tab separated; the name last, it may hold spaces).
void SerialKivBridge::loadRegistry()
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    std::ifstream in(m_settings.registryFile);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) {
            fields.push_back(field);
        }
        if (fields.size() < 5 || fields[1].empty()) {
            continue;  // a line of another bridge's list, or a broken one
        }
        // The id in the first field is not used; deviceFor works it out from the key.
        Device& device = deviceFor(fields[1]);
        device.path = fields[2];
        // A format other than "raw" is read as the line protocol.
        device.format = fields[3] == "raw" ? Format::Raw : Format::Line;
        device.name = fields[4].substr(0, MAX_NAME_LENGTH);
        if (std::find(m_registered.begin(), m_registered.end(), device.kivID) == m_registered.end()) {
            m_registered.push_back(device.kivID);
        }
    }
}

void SerialKivBridge::saveRegistry() const
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    // The list is written to a second file and then renamed over the old one, so a program that
    // stops in the middle of writing leaves the old list in place. The inner block must end before
    // the rename, because closing the stream flushes it.
    const std::string temporary = m_settings.registryFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // Going through m_registered on the outside keeps its order in the file, and with it the
        // index of each registered board at the next load.
        for (int kivID : m_registered) {
            for (const auto& device : m_devices) {
                if (device->kivID == kivID) {
                    out << device->kivID << '\t' << device->key << '\t' << device->path << '\t'
                        << (device->format == Format::Raw ? "raw" : "line") << '\t' << device->name << '\n';
                }
            }
        }
    }
    std::rename(temporary.c_str(), m_settings.registryFile.c_str());
}

// ---- connection ------------------------------------------------------------------------------

bool SerialKivBridge::connectToKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device == nullptr || m_stop) {
        return false;
    }
    if (!device->connected) {
        device->connecting = true;
    }
    // The number lets the queued connect notice a drop that came in between: drop raises it, and
    // the outdated connect ends without opening the port. Returning true says only that the
    // attempt is queued; its outcome comes with the connected event.
    const uint64_t connection = device->connection;
    post([this, kivID, connection] { connect(kivID, connection); });
    return true;
}

// Runs on the worker in three steps: it reads the device under the lock, opens the port with the
// lock free so that a slow open does not block other callers, and then records the connection
// under the lock. kivID must belong to a known device, which connectToKiv and resume see to.
void SerialKivBridge::connect(int kivID, uint64_t connection)
{
    std::string path;
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device* device = find(kivID);
        if (device->connection != connection) {
            return;  // disconnected while the connect was on its way
        }
        if (device->connected) {
            device->connecting = false;
            // Already connected: the same answer, no second connection.
        }
        path = device->path;
        key = device->key;
    }
    bool already = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        already = find(kivID)->connected;
    }
    if (already) {
        raise(&KivNativeCallbacks::connected, kivID, 0);
        return;
    }
    // A USB board that came back may sit on another /dev/ttyACM number now.
    if (key.rfind("usb:", 0) == 0) {
        // The search goes by key alone. If no port carries it now, the stored path is tried.
        for (const SerialPortInfo& port : m_ports->list({})) {
            if (keyFor(port) == key) {
                path = port.path;
            }
        }
    }
    const int fd = m_ports->open(path, m_settings.baud);
    // This descriptor is how drop gets the reader out of its poll.
    const int wakeFd = fd >= 0 ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device* device = find(kivID);
        device->connecting = false;
        // Checked again, because a drop or shutdown may have come while the port was being opened;
        // then both descriptors are closed and nothing is raised. A port that failed to open goes
        // on to raise connected with result 1.
        if (fd < 0 || wakeFd < 0 || device->connection != connection || m_stop) {
            closePort(fd);
            if (wakeFd >= 0) {
                ::close(wakeFd);
            }
            if (device->connection != connection || m_stop) {
                return;
            }
        } else {
            device->path = path;
            device->connected = true;
            device->held = false;
            // Until this connection makes its first output, -1 has getAnalyzerOutput answer that
            // there is none.
            device->outputCount = -1;
            device->fd = fd;
            device->wakeFd = wakeFd;
            // Assigning to a std::thread that is still joinable ends the program, so the old one
            // is moved out first. It is joined below with the lock free, as its last steps may
            // need the lock.
            previous = std::move(device->reader);  // a reader that ended by itself
            device->reader = std::thread([this, device, connection, fd, wakeFd] { read(device, connection, fd, wakeFd); });
            if (device->format == Format::Line) {
                writeLine(*device, "?");
            }
        }
    }
    if (previous.joinable()) {
        previous.join();
    }
    raise(&KivNativeCallbacks::connected, kivID, fd >= 0 && wakeFd >= 0 ? 0 : 1);
}

void SerialKivBridge::writeLine(Device& device, const std::string& line)
{
    // The caller holds m_mutex. Both drop and a reader that lost its board set fd to -1 under that
    // lock, so a line is not written to a number that has been closed and given to another file.
    if (device.fd >= 0) {
        writeAll(device.fd, line + "\n");
    }
}

// The reader of one connection: lines in, analyser outputs and the board's answers out. Ends when
// told to (wakeFd) or when the board is gone; only then does it touch the connection's state.
void SerialKivBridge::read(Device* device, uint64_t connection, int fd, int wakeFd)
{
    // Analyser and splitter are new for each connection, so neither the signal nor half a line
    // carries over from an earlier one.
    SkinConductanceAnalyser analyser(m_settings.analyser);
    LineSplitter splitter;
    const int kivID = device->kivID;
    const Format format = device->format;
    const RawConversion conversion = m_settings.raw;
    const auto start = Clock::now();
    auto lastSample = start;
    bool heardSample = false;
    double signalSeconds = 0;
    bool haveClock = false;
    uint32_t lastDeviceMs = 0;
    bool lost = false;
    bool stopped = false;

    while (!lost && !stopped) {
        pollfd watch[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(watch, 2, READER_TICK_MS) < 0 && errno != EINTR) {
            lost = true;
            break;
        }
        // The stop is looked at before the data, so that a board that keeps sending cannot hold up
        // drop, which waits for this thread in join.
        if ((watch[1].revents & POLLIN) != 0) {
            stopped = true;
            break;
        }
        if ((watch[0].revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                lost = true;
                break;
            }
            if (n > 0) {
                // A return inside this lambda ends the work on one line, not the reader.
                splitter.feed(buffer, static_cast<size_t>(n), [&](const char* text, size_t length, bool bad) {
                    if (bad) {
                        return;  // noise on the line, a half line after a restart
                    }
                    const SkinConductanceLine line = SkinConductanceLine::parse(text, length);
                    const double now = std::chrono::duration<double>(Clock::now() - start).count();
                    bool sample = false;
                    double microsiemens = 0;
                    bool open = false;
                    if (line.kind == SkinConductanceLine::Sample && format == Format::Line) {
                        // The board's clock gives even spacing whatever the USB buffering does.
                        const uint32_t step = line.deviceMs - lastDeviceMs;
                        // The unsigned subtraction survives the wrap of the board's clock: from
                        // 4294967290 to 4 is a step of 10 ms. A reset from 60000 to 0 gives
                        // 4294907296, far past the gap limit, so the signal time picks up at the
                        // arrival time. The max keeps it from going back.
                        if (!haveClock || step == 0 || step > MAX_SAMPLE_GAP_MS) {
                            signalSeconds = std::max(signalSeconds, now);
                        } else {
                            signalSeconds += step / 1000.0;
                        }
                        haveClock = true;
                        lastDeviceMs = line.deviceMs;
                        microsiemens = line.value;
                        sample = true;
                    } else if (line.kind == SkinConductanceLine::Reading && format == Format::Raw) {
                        // No clock on the line: the time it came, and readings that came in one
                        // USB packet a little apart rather than all at one instant.
                        signalSeconds = std::max(signalSeconds + RAW_MIN_STEP_SECONDS, now);
                        // Three readings that arrive together at 2.0 s are timed at about 2.0,
                        // 2.0078 and 2.0156 s. A reading that cannot be converted still goes to
                        // the analyser, marked open, and still counts as a sign of life.
                        open = !conversion.toMicrosiemens(line.value, microsiemens);
                        sample = true;
                    }
                    if (sample) {
                        heardSample = true;
                        // Only samples in the connection's own format restart the silence clock.
                        // Name, version and battery lines do not, nor do samples of the other
                        // format.
                        lastSample = Clock::now();
                        const bool made = analyser.addSample(signalSeconds, microsiemens, open);
                        bool streaming = false;
                        bool pinged = false;
                        {
                            // The shared state changes under the lock, and the events that follow
                            // from it are noted here and raised after the lock is free. held
                            // follows every sample, while the stored output changes only when the
                            // analyser made a new one.
                            std::lock_guard<std::mutex> lock(m_mutex);
                            device->held = analyser.held();
                            pinged = device->pingPending;
                            device->pingPending = false;
                            if (made) {
                                std::copy_n(analyser.output(), analyser.outputCount(), device->output);
                                device->outputCount = analyser.outputCount();
                                streaming = device->streaming;
                            }
                        }
                        if (pinged) {
                            raise(&KivNativeCallbacks::pingResponse, kivID, 0);
                        }
                        // Without streaming the event is left out, but the output has been stored
                        // all the same and getAnalyzerOutput can read it.
                        if (streaming) {
                            raise(&KivNativeCallbacks::analyzerOutputAvailable, kivID, 0);
                        }
                        return;
                    }
                    SensorCallback KivNativeCallbacks::*event = nullptr;
                    int result = 0;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        switch (line.kind) {
                        case SkinConductanceLine::Name:
                            // Another name is the answer to an earlier question: the rename
                            // waits on for its own answer (or its time-out).
                            if (!device->pendingName.empty() && device->pendingName == line.text) {
                                device->pendingName.clear();
                                device->name = line.text;
                                event = &KivNativeCallbacks::setNameComplete;
                            } else {
                                device->name = line.text;
                                event = &KivNativeCallbacks::nameAvailable;
                            }
                            // The registry file holds the name, so it is written again when a
                            // registered board reports one.
                            if (std::find(m_registered.begin(), m_registered.end(), kivID) != m_registered.end()) {
                                saveRegistry();
                            }
                            break;
                        case SkinConductanceLine::Version:
                            device->version = line.text;
                            event = &KivNativeCallbacks::versionAvailable;
                            break;
                        case SkinConductanceLine::Battery:
                            device->battery = static_cast<int>(line.value);
                            event = &KivNativeCallbacks::batteryLevelAvailable;
                            break;
                        default:
                            break;
                        }
                    }
                    if (event != nullptr) {
                        raise(event, kivID, result);
                    }
                });
            }
        } else if ((watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            lost = true;  // the board is unplugged, the link is gone
            break;
        }
        const int64_t quiet = msSince(lastSample);
        // Until the first sample the longer of the two times applies: with probeMs 2500 and
        // silenceMs 1500, a board has 2.5 s to begin and then at most 1.5 s between samples.
        if (quiet > (heardSample ? m_settings.silenceMs : std::max(m_settings.probeMs, m_settings.silenceMs))) {
            lost = true;  // silent, or talking nothing we understand (a wrong baud rate)
            break;
        }
        bool renameFailed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Looked at once a turn of the loop, so the failure comes a little after the 2000 ms.
            // With pendingName cleared, an answer that comes later counts as an ordinary
            // nameAvailable.
            if (!device->pendingName.empty() && msSince(device->renameAt) > RENAME_TIMEOUT_MS) {
                device->pendingName.clear();
                renameFailed = true;
            }
        }
        if (renameFailed) {
            raise(&KivNativeCallbacks::setNameComplete, kivID, 1);
        }
    }
    if (stopped) {
        return;  // whoever stopped it joins it, closes the port and says so
    }
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // If drop was here first, it has changed the number and taken over the descriptors.
        // Closing them a second time could hit a number that the system has since given to another
        // file.
        if (device->connection == connection && device->fd == fd) {
            // A connect queued against the lost connection now carries an old number and ends
            // without effect.
            ++device->connection;
            wasConnected = device->connected;
            device->connected = false;
            device->streaming = false;
            device->held = false;
            device->pendingName.clear();
            device->fd = -1;
            device->wakeFd = -1;
            closePort(fd);
            ::close(wakeFd);
        }
    }
    // The finished thread stays in device->reader until the next connect or drop joins it.
    if (wasConnected) {
        raise(&KivNativeCallbacks::disconnected, kivID, 0);
    }
}

// Ends a connection or an attempt at one. Under the lock it marks the device as disconnected and
// takes over the descriptors and the thread; then, with the lock free, it wakes the reader, joins
// it and closes the port. The close follows the join so that a reader being waited for does not
// poll a closed descriptor. A reader that had already ended by itself is joined here too.
void SerialKivBridge::drop(int kivID, bool raiseEvent)
{
    std::thread reader;
    int fd = -1;
    int wakeFd = -1;
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device* device = find(kivID);
        if (device == nullptr) {
            return;
        }
        ++device->connection;
        // A connect still on its way counts as well, so calling it off is also told with a
        // disconnected event.
        wasConnected = device->connected || device->connecting;
        device->connected = false;
        device->connecting = false;
        device->streaming = false;
        device->held = false;
        device->pendingName.clear();
        fd = device->fd;
        wakeFd = device->wakeFd;
        device->fd = -1;
        device->wakeFd = -1;
        // A thread cannot join itself, and a callback raised by the reader may lead back to this
        // method.
        if (device->reader.joinable() && device->reader.get_id() != std::this_thread::get_id()) {
            reader = std::move(device->reader);
        }
    }
    if (wakeFd >= 0) {
        // An eventfd takes a value of eight bytes, and one above zero makes it readable, which
        // ends the reader's poll.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
    if (reader.joinable()) {
        reader.join();
    }
    closePort(fd);
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
    // The event is raised on the caller's own thread, not through the worker. shutdown passes
    // false and gets none.
    if (wasConnected && raiseEvent) {
        raise(&KivNativeCallbacks::disconnected, kivID, 0);
    }
}

void SerialKivBridge::disconnectFromKiv(int kivID)
{
    drop(kivID, true);
}

bool SerialKivBridge::isConnected(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    return device != nullptr && device->connected;
}

// ---- names, versions, battery ----------------------------------------------------------------

bool SerialKivBridge::setName(int kivID, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    // The checks come before anything is stored or sent, so a refused name leaves the device as it
    // was.
    const bool allowed = !name.empty() && name.size() <= MAX_NAME_LENGTH &&
                         name.find_first_not_of(ALLOWED_NAME_CHARS) == std::string::npos;
    // A raw board has no way to keep a name.
    if (device == nullptr || !device->connected || !allowed || device->format != Format::Line) {
        return false;
    }
    // The lock is held until the line is out, so the reader cannot handle the answer before
    // pendingName is set. device->name stays as it is until the board reports the new one. A
    // second rename before the answer takes the place of the first.
    device->pendingName = name;
    device->renameAt = Clock::now();
    writeLine(*device, "N " + name);
    return true;
}

bool SerialKivBridge::requestName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device == nullptr || !device->connected) {
        return false;
    }
    if (device->format == Format::Line) {
        writeLine(*device, "?");  // answered by its N line
    } else {
        // A raw board cannot be asked, so the name already held is announced as the answer. It
        // goes through the queue because raise needs the mutex that is held here.
        post([this, kivID] { raise(&KivNativeCallbacks::nameAvailable, kivID, 0); });
    }
    return true;
}

bool SerialKivBridge::requestVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device == nullptr || !device->connected || device->format != Format::Line) {
        return false;  // a raw board has no version to tell
    }
    // The same question serves for the name; the board's version line then raises
    // versionAvailable.
    writeLine(*device, "?");
    return true;
}

// The request is a single flag, so several pings before the next sample get one answer. True means
// that the ping was noted, not that the board answered.
bool SerialKivBridge::ping(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device == nullptr || !device->connected) {
        return false;
    }
    device->pingPending = true;  // answered by its next sample
    return true;
}

// Gives the last level heard, from a probe or during a connection, so it can answer for a board
// that is not connected now. An unknown id and a board with no known level both throw, with
// different codes.
int SerialKivBridge::getBatteryLevel(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    if (device == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    if (device->battery < 0) {
        throw KivException(1, "the board does not report its battery");
    }
    return device->battery;
}

// No battery event is kept for these boards: a known sensor gets 0, an unknown id throws.
int SerialKivBridge::getBatteryEvent(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (find(kivID) == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    return 0;
}

std::optional<std::string> SerialKivBridge::getName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Device* device = find(kivID)) {
        return device->name;
    }
    return std::nullopt;
}

std::optional<std::string> SerialKivBridge::getVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    if (device == nullptr || device->version.empty()) {
        return std::nullopt;
    }
    return device->version;
}

// ---- streaming -------------------------------------------------------------------------------

void SerialKivBridge::startStream(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device != nullptr && device->connected && !device->streaming) {
        // Nothing is sent to the board; the flag only lets the reader raise
        // analyzerOutputAvailable. streamingChanged follows a real change only, so a second start
        // is silent.
        device->streaming = true;
        post([this, kivID] { raise(&KivNativeCallbacks::streamingChanged, kivID, 0); });
    }
}

void SerialKivBridge::stopStream(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* device = find(kivID);
    if (device != nullptr && device->streaming) {
        device->streaming = false;
        post([this, kivID] { raise(&KivNativeCallbacks::streamingChanged, kivID, 0); });
    }
}

bool SerialKivBridge::isStreaming(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    return device != nullptr && device->streaming;
}

bool SerialKivBridge::isActive(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    // held is the analyser's judgement at the latest sample, and it is cleared when the connection
    // ends.
    return device != nullptr && device->connected && device->held;
}

// Returns how many values the output has, which can be more than were copied: with 5 values and a
// capacity of 3, three are copied and 5 is returned. A negative capacity copies none. The last
// output stays readable after a disconnect, until the next connection sets the count back to -1.
int SerialKivBridge::getAnalyzerOutput(int kivID, double* out, int capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device* device = find(kivID);
    if (device == nullptr || device->outputCount < 0) {
        return -1;
    }
    std::copy_n(device->output, std::min(device->outputCount, std::max(capacity, 0)), out);
    return device->outputCount;
}

// ---- power -----------------------------------------------------------------------------------

void SerialKivBridge::reset(int kivID)
{
    // Nothing is sent to the board: a reset ends the connection, and the caller has to connect
    // again.
    disconnectFromKiv(kivID);
}

void SerialKivBridge::powerOff(int kivID)
{
    // A board on a cable cannot be switched off from here; it is let go.
    disconnectFromKiv(kivID);
}

void SerialKivBridge::suspend()
{
    std::vector<int> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& device : m_devices) {
            if (device->connected) {
                dropped.push_back(device->kivID);
            }
        }
        // Kept before the drops below, which clear the connected flags, so that resume knows which
        // boards to bring back. Boards still connecting are not among them.
        m_suspendedIDs = dropped;
        if (m_discovering) {
            m_discovering = false;
            ++m_discoveryRun;
            post([this] { raise(&KivNativeCallbacks::discoveryComplete, 0); });
        }
    }
    // Done with the lock free, because drop takes it and then waits for a reader that may need it
    // too.
    for (int kivID : dropped) {
        disconnectFromKiv(kivID);
    }
}

void SerialKivBridge::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> reconnect = std::move(m_suspendedIDs);
    m_suspendedIDs.clear();
    std::vector<std::pair<int, uint64_t>> connections;
    for (int kivID : reconnect) {
        Device* device = find(kivID);
        device->connecting = true;
        // This is the number as it stands after the drop in suspend raised it, so connect accepts
        // it unless another disconnect comes first.
        connections.emplace_back(kivID, device->connection);
    }
    // The reconnects share one task with the closing event, so systemResumed comes after each of
    // them has succeeded, failed or been called off.
    post([this, connections] {
        for (const auto& [kivID, connection] : connections) {
            connect(kivID, connection);
        }
        raise(&KivNativeCallbacks::systemResumed, 0);
    });
}

}  // namespace Corvane
