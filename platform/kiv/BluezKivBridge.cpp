/*
 * Presents heart-rate straps reached through BlueZ as numbered sensors, with one bridge thread
 * that owns the D-Bus connection and a GLib loop. Callers' methods read or change the strap table
 * under m_mutex and post the slow D-Bus work to that thread. Signals come back through onSignal
 * and updateObject, which refresh the table and pass measurements to each strap's analyser; a
 * timer paces the analyser output, the announcements and the silence check. Events go out through
 * raise, which runs without m_mutex, or raiseLater when the lock is held. initializeKivManager has
 * to run before anything is posted, because it creates the context that work is queued on.
 */
#include "platform/kiv/BluezKivBridge.h"

#include "platform/kiv/GlibPost.h"
#include "platform/kiv/HeartRateMeasurement.h"
#include "platform/kiv/KivException.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace Corvane {

namespace {

// Codes carried by KivException and by the events' result argument, where 0 means success.
constexpr int ERR_FAILED = 1;
constexpr int ERR_UNKNOWN_SENSOR = 2;
constexpr int ERR_NOT_PAIRED = 3;
constexpr int ERR_BLUETOOTH_OFF = 4;
// The period of tick. At most one strap is announced and one output per strap computed in each
// tick, however short the configured intervals are.
constexpr int TICK_MS = 50;
// The limit for ordinary D-Bus calls. They block the bridge thread, so signals and ticks wait at
// most this long for each one.
constexpr int CALL_TIMEOUT_MS = 5000;

constexpr const char* BLUEZ = "org.bluez";
constexpr const char* ADAPTER = "org.bluez.Adapter1";
constexpr const char* DEVICE = "org.bluez.Device1";
constexpr const char* BATTERY = "org.bluez.Battery1";
constexpr const char* CHARACTERISTIC = "org.bluez.GattCharacteristic1";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";

// True only for paths strictly below `prefix`. The slash test keeps siblings apart:
// /org/bluez/hci0 covers /org/bluez/hci0/dev_1 but not /org/bluez/hci01 or itself.
bool hasPrefix(const std::string& path, const std::string& prefix)
{
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

// ASCII only and independent of the locale, which suits UUIDs and D-Bus error names.
std::string lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    return text;
}

// The error BlueZ answered with, by its D-Bus name ("org.bluez.Error.AuthenticationFailed").
std::string errorName(GError* error)
{
    if (error == nullptr) {
        return "";
    }
    // Null when the error did not come from the remote side, such as a local timeout; the name is
    // then empty.
    gchar* remote = g_dbus_error_get_remote_error(error);
    std::string name = remote != nullptr ? remote : "";
    g_free(remote);
    return name;
}

// Looks for the wording in name and message together, ignoring case.
// "org.bluez.Error.AuthenticationFailed" matches by "authentication", while a plain timeout text
// matches nothing and so does not lead to pairing.
bool needsPairing(const std::string& name, const std::string& message)
{
    const std::string text = lower(name + " " + message);
    return text.find("authentication") != std::string::npos || text.find("notpaired") != std::string::npos ||
           text.find("not paired") != std::string::npos || text.find("insufficient") != std::string::npos;
}

}  // namespace

// The registry is read before any thread exists, so loadRegistry takes no lock.
BluezKivBridge::BluezKivBridge(BluezKivBridgeSettings settings) : m_settings(std::move(settings))
{
    loadRegistry();
}

BluezKivBridge::~BluezKivBridge()
{
    shutdown();
}

int BluezKivBridge::idForAddress(const std::string& address)
{
    // FNV-1a over the upper-case address: the same strap has the same id on every run, with or
    // without the registry file. 0 and negatives mean "no sensor" to the program.
    uint32_t hash = 2166136261u;
    for (char c : address) {
        hash ^= static_cast<uint8_t>(g_ascii_toupper(c));
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the id from being negative, and the one remaining bad value, 0,
    // is moved to 1.
    const int id = static_cast<int>(hash & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

// Replaces the whole set at once. The callbacks have a mutex of their own, so they can be changed
// without waiting for the strap table.
void BluezKivBridge::registerNatives(const KivNativeCallbacks& callbacks)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callbacks = callbacks;
}

// ---- the bridge thread ----

void BluezKivBridge::initializeKivManager(void*)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_started is not reset by shutdown, so a second call returns here, even after the bridge has
    // been shut down.
    if (m_started) {
        return;
    }
    m_started = true;
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    // The new thread can take m_mutex only once the wait below releases it, so it sees the context
    // and loop already set.
    m_thread = std::thread([this] { run(); });
    // Answers such as isBluetoothActive are meaningful only once the bus has been asked.
    m_readyWait.wait_for(lock, std::chrono::seconds(10), [this] { return m_ready; });
}

void BluezKivBridge::run()
{
    // Signal callbacks are delivered to the context that is the thread's default when they are
    // subscribed, so this has to come before connectBus.
    g_main_context_push_thread_default(m_context);
    // Signals are subscribed before the existing objects are listed. An object that appears in
    // between is then still reported; listing first could miss it.
    connectBus();
    if (m_bus != nullptr) {
        loadManagedObjects();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set even when the bus or BlueZ could not be reached, so the starter does not wait out
        // its ten seconds; m_unavailable then tells why.
        m_ready = true;
    }
    m_readyWait.notify_all();
    GSource* timer = g_timeout_source_new(TICK_MS);
    g_source_set_callback(
        timer,
        [](gpointer self) -> gboolean {
            static_cast<BluezKivBridge*>(self)->tick();
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(timer, m_context);
    g_main_loop_run(m_loop);
    // The timer goes first, so that draining the context below runs no further tick.
    g_source_destroy(timer);
    g_source_unref(timer);
    if (m_bus != nullptr) {
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
        // With m_bus null, work still queued gets a null reply from call instead of using a closed
        // connection.
        m_bus = nullptr;
    }
    // Run what is still pending (finished calls' callbacks) so nothing holds the bridge.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_context_pop_thread_default(m_context);
}

// Runs once; later calls, such as the destructor's after an explicit shutdown, return at once. It
// joins the bridge thread, so it must not be called from that thread, and that includes event
// callbacks raised there.
void BluezKivBridge::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started || m_stopping) {
            return;
        }
        // Also seen by finishConnect, which gives up its wait for a strap's services on its next
        // pass.
        m_stopping = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        // Emptied before the straps are let go, so events raised from now on find no callback.
        m_callbacks = KivNativeCallbacks{};
    }
    // Streams and connections made by the game end with it, as a Kiv's do.
    post([this] {
        std::vector<std::string> notifying;
        std::vector<std::string> connected;
        {
            // Only paths are collected under the lock; the calls below may block, and other
            // threads' questions should not wait for them.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [path, strap] : m_straps) {
                if (strap.streaming && !strap.measurementPath.empty()) {
                    notifying.push_back(strap.measurementPath);
                }
                // Only links this bridge made are ended; a strap connected by another program
                // keeps its link.
                if (strap.ours) {
                    connected.push_back(path);
                }
            }
        }
        for (const std::string& path : notifying) {
            // One second here, not the usual five, to bound how long closing takes when BlueZ does
            // not answer.
            if (GVariant* r = call(path, CHARACTERISTIC, "StopNotify", nullptr, 1000, nullptr)) {
                g_variant_unref(r);
            }
        }
        for (const std::string& path : connected) {
            if (GVariant* r = call(path, DEVICE, "Disconnect", nullptr, 1000, nullptr)) {
                g_variant_unref(r);
            }
        }
        g_main_loop_quit(m_loop);
    });
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Released only after the join, since the thread uses both until its last line.
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    m_loop = nullptr;
    m_context = nullptr;
}

void BluezKivBridge::post(std::function<void()> work)
{
    // Always queued, never run on the spot, even on the bridge thread: callers may hold the lock.
    postToContext(m_context, std::move(work));
}

void BluezKivBridge::connectBus()
{
    GError* error = nullptr;
    std::string address = m_settings.busAddress;
    if (address.empty()) {
        // Asked only when the settings name no bus, so that the bridge can be pointed at another
        // one.
        gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (system != nullptr) {
            address = system;
            g_free(system);
        }
        g_clear_error(&error);
    }
    // A connection of our own, so the credential stores' use of D-Bus never meets ours.
    m_bus = address.empty() ? nullptr
                            : g_dbus_connection_new_for_address_sync(
                                  address.c_str(),
                                  static_cast<GDBusConnectionFlags>(
                                      G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                  nullptr, nullptr, &error);
    if (m_bus == nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unavailable = std::string("the system's message bus cannot be reached") +
                        (error != nullptr ? std::string(" (") + error->message + ")" : "");
        g_clear_error(&error);
        return;
    }
    // GLib can end the process when a message-bus connection closes; losing the bus should cost
    // only the straps.
    g_dbus_connection_set_exit_on_close(m_bus, FALSE);
    auto onSignal = [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                       const gchar* signal, GVariant* parameters, gpointer self) {
        static_cast<BluezKivBridge*>(self)->onSignal(sender, path, interface, signal, parameters);
    };
    // No filter on interface, signal or path: onSignal sorts by signal name, and objects come and
    // go at paths not known beforehand.
    g_dbus_connection_signal_subscribe(m_bus, BLUEZ, nullptr, nullptr, nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
    // This signal comes from the bus itself, not from BlueZ, so it needs its own subscription; the
    // last match limits it to BlueZ's name.
    g_dbus_connection_signal_subscribe(m_bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                       "NameOwnerChanged", "/org/freedesktop/DBus", BLUEZ,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
}

// Fills the tables from BlueZ's complete list, at start and whenever the service comes back. It
// takes m_mutex itself, so callers must not hold it.
void BluezKivBridge::loadManagedObjects()
{
    std::string error;
    // The call is made before locking, since it may block for the whole timeout.
    GVariant* reply = call("/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                           CALL_TIMEOUT_MS, &error);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (reply == nullptr) {
        m_serviceUp = false;
        m_unavailable = "BlueZ, the Bluetooth service, is not running on this machine";
        return;
    }
    m_serviceUp = true;
    // The reply is a tuple whose single member is the dictionary of objects.
    GVariant* objects = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, objects);
    const gchar* path = nullptr;
    GVariant* interfaces = nullptr;
    // In the format, & borrows the path from the container while @ hands out a new reference, so
    // `interfaces` is released on each round and `path` is not.
    while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        GVariantIter inner;
        g_variant_iter_init(&inner, interfaces);
        const gchar* name = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&inner, "{&s@a{sv}}", &name, &properties)) {
            updateObject(path, name, properties);
            g_variant_unref(properties);
        }
        g_variant_unref(interfaces);
    }
    g_variant_unref(objects);
    g_variant_unref(reply);
    // An empty text means that nothing stands in the way.
    m_unavailable = m_adapterPath.empty() ? "there is no Bluetooth adapter on this machine" : "";
}

// One blocking BlueZ call, for the bridge thread only and without m_mutex held. The caller owns
// the returned reply and must unref it; null means failure. Signals that arrive meanwhile are
// handled only after the bridge thread returns to its context.
GVariant* BluezKivBridge::call(const std::string& path, const char* interface, const char* method,
                               GVariant* parameters, int timeoutMs, std::string* errorText)
{
    if (m_bus == nullptr) {
        if (parameters != nullptr) {
            // A fresh variant is floating and the D-Bus call would have consumed it. Without a bus
            // it is sunk and released here, so callers can build arguments inline either way.
            g_variant_unref(g_variant_ref_sink(parameters));
        }
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_bus, BLUEZ, path.c_str(), interface, method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    // The text starts with the D-Bus error name, which callers search for words such as
    // "InProgress". Without a bus it is left unchanged.
    if (reply == nullptr && errorText != nullptr) {
        *errorText = errorName(error) + ": " + (error != nullptr ? error->message : "");
    }
    g_clear_error(&error);
    return reply;
}

bool BluezKivBridge::setProperty(const std::string& path, const char* interface, const char* name,
                                 GVariant* value)
{
    // Set takes the value wrapped in a variant, which the v in the format does; a floating `value`
    // is consumed.
    GVariant* reply = call(path, PROPERTIES, "Set", g_variant_new("(ssv)", interface, name, value),
                           CALL_TIMEOUT_MS, nullptr);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// ---- what BlueZ tells ----

void BluezKivBridge::onSignal(const char*, const char* path, const char* interface, const char* signal,
                              GVariant* parameters)
{
    const std::string member = signal != nullptr ? signal : "";
    if (member == "NameOwnerChanged") {
        const gchar* name = nullptr;
        const gchar* before = nullptr;
        const gchar* after = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
        // An empty new owner means the name was given up, so BlueZ has stopped; otherwise it has
        // just started.
        if (after != nullptr && *after != '\0') {
            // No lock is held yet, because loadManagedObjects takes it.
            loadManagedObjects();  // BlueZ (re)started
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serviceUp = false;
        // Forgotten, so that the first adapter listed after a restart is chosen afresh.
        m_adapterPath.clear();
        m_adapterPowered = false;
        m_unavailable = "BlueZ, the Bluetooth service, has stopped";
        for (auto& [devicePath, strap] : m_straps) {
            // Straps in use raise their disconnected event; the entries stay, so their ids and
            // names can still be asked for.
            dropStrap(strap, 0);
        }
        m_characteristics.clear();
        return;
    }
    if (member == "InterfacesAdded") {
        const gchar* object = nullptr;
        GVariant* interfaces = nullptr;
        g_variant_get(parameters, "(&o@a{sa{sv}})", &object, &interfaces);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serviceUp = true;
        GVariantIter iter;
        g_variant_iter_init(&iter, interfaces);
        const gchar* name = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "{&s@a{sv}}", &name, &properties)) {
            updateObject(object, name, properties);
            g_variant_unref(properties);
        }
        g_variant_unref(interfaces);
        // An adapter plugged in later ends the "no adapter" state; other new objects without an
        // adapter keep the reason.
        if (!m_adapterPath.empty()) {
            m_unavailable.clear();
        }
        return;
    }
    if (member == "InterfacesRemoved") {
        const gchar* object = nullptr;
        GVariant* interfaces = nullptr;
        g_variant_get(parameters, "(&o@as)", &object, &interfaces);
        // Held for the whole update: the table helpers called from here expect m_mutex to be
        // locked and do not take it.
        std::lock_guard<std::mutex> lock(m_mutex);
        removeObject(object, interfaces);
        g_variant_unref(interfaces);
        return;
    }
    // The interface that changed is the first argument; the signal's own interface is the
    // Properties one.
    if (member == "PropertiesChanged" && interface != nullptr && std::string(interface) == PROPERTIES) {
        const gchar* changedInterface = nullptr;
        GVariant* changed = nullptr;
        GVariant* invalidated = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &changedInterface, &changed, &invalidated);
        std::lock_guard<std::mutex> lock(m_mutex);
        updateObject(path, changedInterface, changed);
        g_variant_unref(changed);
        g_variant_unref(invalidated);
    }
}

// Creates the entry on first mention, since the battery and device interfaces of one object can be
// handled in either order. The caller holds m_mutex.
BluezKivBridge::Strap& BluezKivBridge::strapFor(const std::string& devicePath)
{
    Strap& strap = m_straps[devicePath];
    strap.path = devicePath;
    return strap;
}

// Applies one interface's properties, with m_mutex held. It serves both full listings and change
// signals: a property that is absent leaves the stored value alone, so a partial update does not
// reset the rest.
void BluezKivBridge::updateObject(const std::string& path, const char* interfaceName, GVariant* properties)
{
    const std::string interface = interfaceName != nullptr ? interfaceName : "";
    if (interface == ADAPTER) {
        // The first adapter seen is used and the others are ignored until it goes away.
        if (m_adapterPath.empty()) {
            m_adapterPath = path;
        }
        if (path != m_adapterPath) {
            return;
        }
        gboolean powered = FALSE;
        if (g_variant_lookup(properties, "Powered", "b", &powered)) {
            const bool was = m_adapterPowered;
            m_adapterPowered = powered != FALSE;
            // Only the change from on to off drops the straps; a repeated "off" would find nothing
            // left to do.
            if (was && !m_adapterPowered) {
                // Switched off: every strap is gone with the radio.
                for (auto& [devicePath, strap] : m_straps) {
                    if (hasPrefix(devicePath, m_adapterPath)) {
                        dropStrap(strap, 0);
                    }
                }
                m_discovering = false;
            }
        }
        return;
    }
    if (interface == DEVICE) {
        Strap& strap = strapFor(path);
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "Address", "&s", &text)) {
            strap.address = text;
            // Derived again with each address, so the id follows from the address and not from the
            // order in which straps appear.
            strap.kivID = idForAddress(strap.address);
        }
        if (g_variant_lookup(properties, "Alias", "&s", &text)) {
            strap.alias = text;
        }
        GVariant* uuids = g_variant_lookup_value(properties, "UUIDs", G_VARIANT_TYPE_STRING_ARRAY);
        if (uuids != nullptr) {
            gsize count = 0;
            const gchar** list = g_variant_get_strv(uuids, &count);
            // The list is complete whenever it is sent, so the flag is worked out anew and a
            // service that has gone clears it.
            strap.heartRate = false;
            for (gsize i = 0; i < count; ++i) {
                strap.heartRate = strap.heartRate || lower(list[i]) == HEART_RATE_SERVICE;
            }
            // Only the array is freed; its strings belong to the variant, which is released after
            // it.
            g_free(list);
            g_variant_unref(uuids);
        }
        gboolean flag = FALSE;
        if (g_variant_lookup(properties, "Paired", "b", &flag)) {
            strap.paired = flag != FALSE;
        }
        if (g_variant_lookup(properties, "Trusted", "b", &flag)) {
            strap.trusted = flag != FALSE;
        }
        if (g_variant_lookup(properties, "ServicesResolved", "b", &flag)) {
            strap.resolved = flag != FALSE;
        }
        // Handled after ServicesResolved, so that a drop also overrides a "resolved" from the same
        // update.
        if (g_variant_lookup(properties, "Connected", "b", &flag)) {
            strap.connected = flag != FALSE;
            // A link being made or owned by another program is not `ours` yet, and losing it
            // raises no event here.
            if (!strap.connected && strap.ours) {
                dropStrap(strap, 0);
            }
        }
        // Reached for any Device1 update during a discovery, even one that carries only a signal
        // strength. The two searches keep a strap from being queued or announced twice, and a
        // connected one is left out.
        if (m_discovering && strap.heartRate && !strap.connected &&
            std::find(m_discovered.begin(), m_discovered.end(), path) == m_discovered.end() &&
            std::find(m_announceQueue.begin(), m_announceQueue.end(), path) == m_announceQueue.end()) {
            m_announceQueue.push_back(path);
        }
        return;
    }
    if (interface == BATTERY) {
        guchar percentage = 0;
        if (g_variant_lookup(properties, "Percentage", "y", &percentage)) {
            Strap& strap = strapFor(path);
            strap.battery = percentage;
            // From now on the Battery1 interface is the source, and readBattery no longer reads
            // the characteristic.
            strap.batteryFromDevice = true;
            // raiseLater, because the lock is held.
            if (strap.ours) {
                raiseLater(&KivNativeCallbacks::batteryLevelAvailable, strap.kivID, 0);
            }
        }
        return;
    }
    if (interface == CHARACTERISTIC) {
        const gchar* uuid = nullptr;
        if (g_variant_lookup(properties, "UUID", "&s", &uuid)) {
            // Remembered by path for finishConnect, which picks out the ones below its strap.
            m_characteristics[path] = lower(uuid);
        }
        // After StartNotify, BlueZ delivers each notification as a change of this property.
        GVariant* value = g_variant_lookup_value(properties, "Value", G_VARIANT_TYPE_BYTESTRING);
        if (value != nullptr) {
            for (auto& [devicePath, strap] : m_straps) {
                // The exact path decides; values of other characteristics, such as the battery
                // read, are not measurements.
                if (hasPrefix(path, devicePath) && path == strap.measurementPath) {
                    onMeasurement(strap, value);
                }
            }
            g_variant_unref(value);
        }
    }
}

// Called with m_mutex held. An object can lose one interface and keep others, so each name is
// handled on its own.
void BluezKivBridge::removeObject(const std::string& path, GVariant* interfaces)
{
    gsize count = 0;
    const gchar** names = g_variant_get_strv(interfaces, &count);
    for (gsize i = 0; i < count; ++i) {
        const std::string interface = names[i];
        if (interface == ADAPTER && path == m_adapterPath) {
            for (auto& [devicePath, strap] : m_straps) {
                dropStrap(strap, 0);
            }
            m_adapterPath.clear();
            m_adapterPowered = false;
            m_discovering = false;
            m_unavailable = "the Bluetooth adapter has gone";
        } else if (interface == DEVICE) {
            auto found = m_straps.find(path);
            if (found != m_straps.end()) {
                // Dropped before it is erased, because the disconnected event needs the strap's
                // id.
                dropStrap(found->second, 0);
                m_straps.erase(found);
            }
            // Later entries move down: with three found straps, removing index 0 makes the former
            // index 1 the new index 0.
            m_discovered.erase(std::remove(m_discovered.begin(), m_discovered.end(), path), m_discovered.end());
            m_announceQueue.erase(std::remove(m_announceQueue.begin(), m_announceQueue.end(), path),
                                  m_announceQueue.end());
        } else if (interface == CHARACTERISTIC) {
            m_characteristics.erase(path);
        }
    }
    g_free(names);
}

// Feeds one notification to the strap's analyser, with m_mutex held. Times are in seconds since
// the stream began, the same scale that tick uses when it asks for output.
void BluezKivBridge::onMeasurement(Strap& strap, GVariant* value)
{
    gsize size = 0;
    const auto* bytes = static_cast<const uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
    HeartRateMeasurement measurement;
    if (!strap.streaming || strap.analyser == nullptr || !parseHeartRateMeasurement(bytes, size, measurement)) {
        return;
    }
    const auto now = Clock::now();
    // Any readable measurement proves that the link is alive, even without skin contact, so the
    // silence check does not end the link of a strap that was merely taken off.
    strap.lastValue = now;
    const double seconds = std::chrono::duration<double>(now - strap.streamStart).count();
    strap.contactSupported = measurement.contactSupported;
    strap.contactDetected = measurement.contactDetected;
    if (measurement.contactSupported) {
        strap.analyser->setContact(measurement.contactDetected);
    }
    if (measurement.contactSupported && !measurement.contactDetected) {
        return;  // a strap off the skin reports noise as beats
    }
    if (measurement.rrCount > 0) {
        // The intervals end at the notification, one after the other.
        double end = seconds;
        double total = 0;
        for (int i = 0; i < measurement.rrCount; ++i) {
            total += measurement.rrMs[i] / 1000.0;
        }
        // Steps forward from the start of the first interval. Intervals of 800 and 820 ms notified
        // at 10.0 s total 1.62 s, so `at` starts at 8.38 and the beats fall at 9.18 and 10.0.
        double at = end - total;
        for (int i = 0; i < measurement.rrCount; ++i) {
            at += measurement.rrMs[i] / 1000.0;
            strap.analyser->addInterval(measurement.rrMs[i], at);
        }
        // Marks the strap as worn for straps that cannot sense contact; see tick.
        strap.lastBeat = now;
    } else if (measurement.beatsPerMinute > 0) {
        // Without intervals only the averaged rate is left, and a rate of 0 is taken as no beat at
        // all.
        strap.analyser->addRate(measurement.beatsPerMinute, seconds);
        strap.lastBeat = now;
    }
}

// Puts a strap back to unconnected, with m_mutex held. Only a strap in use raises the disconnected
// event, so dropping it twice reports it once. No streamingChanged follows for a stream that ends
// this way.
void BluezKivBridge::dropStrap(Strap& strap, int result)
{
    // A new number makes a connect still under way stale: finishConnect and failConnect compare it
    // and return without touching the strap.
    ++strap.connection;
    strap.connecting = false;
    strap.streaming = false;
    strap.resolved = false;
    strap.active = false;
    if (!strap.ours) {
        return;
    }
    strap.ours = false;
    raiseLater(&KivNativeCallbacks::disconnected, strap.kivID, result);
}

// The periodic work, in two halves: decisions are made under the lock and collected, then events
// and blocking calls follow without it.
void BluezKivBridge::tick()
{
    std::vector<std::pair<int, int>> outputs;
    std::vector<std::string> silent;
    bool complete = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = Clock::now();
        // One strap at a time, at least discoveredSpacingMs apart, so that the program gets a
        // moment for each.
        if (!m_announceQueue.empty() && now >= m_nextAnnounce && m_discovering) {
            const std::string path = m_announceQueue.front();
            m_announceQueue.erase(m_announceQueue.begin());
            announceDiscovered(path);
            m_nextAnnounce = now + std::chrono::milliseconds(m_settings.discoveredSpacingMs);
        }
        // Straps still queued when the time is up are announced before the discovery completes.
        if (m_discovering && m_announceQueue.empty() && now >= m_discoveryEnds) {
            complete = true;
        }
        for (auto& [path, strap] : m_straps) {
            if (!strap.streaming || strap.analyser == nullptr) {
                continue;
            }
            // Straps that sense contact are active while they report it and keep sending; for the
            // others a recent beat is the only sign of being worn.
            strap.active = strap.contactSupported
                               ? strap.contactDetected && now - strap.lastValue < std::chrono::milliseconds(m_settings.wornMs)
                               : now - strap.lastBeat < std::chrono::milliseconds(m_settings.wornMs);
            // lastValue starts at the stream's start, so a strap that never sends anything is
            // caught as well.
            if (now - strap.lastValue > std::chrono::milliseconds(m_settings.silenceMs)) {
                silent.push_back(path);
                continue;
            }
            if (now >= strap.nextOutput) {
                const double seconds = std::chrono::duration<double>(now - strap.streamStart).count();
                strap.outputCount = strap.analyser->output(seconds, strap.output, HeartRateAnalyser::OUTPUT_VALUES);
                // Advancing from the due time, not from now, keeps the pace even. With a 1000 ms
                // interval, an output due at 5000 and made at 5030 is followed by one at 6000.
                strap.nextOutput += std::chrono::milliseconds(m_settings.outputIntervalMs);
                if (strap.nextOutput < now) {
                    // Far behind, missed outputs are skipped, not made up for: due at 5000 and
                    // made at 6500, the next is at 7500, not 6000.
                    strap.nextOutput = now + std::chrono::milliseconds(m_settings.outputIntervalMs);
                }
                outputs.emplace_back(strap.kivID, 0);
            }
        }
    }
    for (const auto& [kivID, result] : outputs) {
        raise(&KivNativeCallbacks::analyzerOutputAvailable, kivID, result);
    }
    for (const std::string& path : silent) {
        // The measurements stopped: the strap is out of reach or off the chest's electrodes for
        // good. End the link ourselves, so the next connect starts clean.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Looked up again, because the lock was released in between and the device may have
            // been removed.
            if (Strap* strap = byPath(path)) {
                dropStrap(*strap, 0);
            }
        }
        if (GVariant* r = call(path, DEVICE, "Disconnect", nullptr, CALL_TIMEOUT_MS, nullptr)) {
            g_variant_unref(r);
        }
    }
    if (complete) {
        completeDiscovery();
    }
}

// Called with m_mutex held. The strap is listed before its event is queued, so a callback that
// asks for the count already finds it.
void BluezKivBridge::announceDiscovered(const std::string& path)
{
    m_discovered.push_back(path);
    raiseLater(&KivNativeCallbacks::discovered, 0);
}

// Ends a discovery for both the timer and cancelDiscovery, on the bridge thread.
void BluezKivBridge::completeDiscovery()
{
    std::string adapter;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Tested and cleared under one lock, so a cancel and a time-out close together give one
        // discoveryComplete.
        if (!m_discovering) {
            return;
        }
        m_discovering = false;
        m_announceQueue.clear();
        adapter = m_adapterPath;
    }
    if (!adapter.empty()) {
        if (GVariant* r = call(adapter, ADAPTER, "StopDiscovery", nullptr, CALL_TIMEOUT_MS, nullptr)) {
            g_variant_unref(r);
        }
    }
    // Raised after StopDiscovery has been answered or has failed, so the scan has been asked to
    // stop by the time the program hears of it.
    raise(&KivNativeCallbacks::discoveryComplete, 0);
}

// Never called with m_mutex held: a callback may ask the bridge for what the event is about.
void BluezKivBridge::raise(void (*KivNativeCallbacks::*which)(int, int), int kivID, int result)
{
    void (*callback)(int, int) = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        // Copied out, so the callback runs without the callback mutex and may itself call
        // registerNatives. An event without a callback is dropped.
        callback = m_callbacks.*which;
    }
    if (callback != nullptr) {
        callback(kivID, result);
    }
}

void BluezKivBridge::raise(void (*KivNativeCallbacks::*which)(int), int result)
{
    void (*callback)(int) = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_callbacks.*which;
    }
    if (callback != nullptr) {
        callback(result);
    }
}

// The form for code that holds m_mutex: the callback runs in a later turn of the bridge thread,
// after the lock is released.
void BluezKivBridge::raiseLater(void (*KivNativeCallbacks::*which)(int, int), int kivID, int result)
{
    post([this, which, kivID, result] { raise(which, kivID, result); });
}

void BluezKivBridge::raiseLater(void (*KivNativeCallbacks::*which)(int), int result)
{
    post([this, which, result] { raise(which, result); });
}

// The caller holds m_mutex and must not keep the pointer after releasing it, since removeObject
// may erase the strap. That is why posted work carries ids or paths and looks the strap up again.
BluezKivBridge::Strap* BluezKivBridge::byID(int kivID)
{
    for (auto& [path, strap] : m_straps) {
        // Ids of 0 or less match nothing, even a strap whose address has not arrived yet.
        if (strap.kivID == kivID && kivID > 0) {
            return &strap;
        }
    }
    return nullptr;
}

BluezKivBridge::Strap* BluezKivBridge::byPath(const std::string& path)
{
    auto found = m_straps.find(path);
    return found == m_straps.end() ? nullptr : &found->second;
}

// ---- the registry ----

void BluezKivBridge::loadRegistry()
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    std::ifstream in(m_settings.registryFile);
    int kivID = 0;
    std::string address;
    // Each entry is an id and an address. A missing file yields none, and an entry that does not
    // start with a number ends the reading.
    while (in >> kivID >> address) {
        // The first entry of an id wins; repeated and non-positive ids are skipped.
        if (kivID > 0 && std::none_of(m_registered.begin(), m_registered.end(),
                                      [&](const Registered& r) { return r.kivID == kivID; })) {
            m_registered.push_back({kivID, address});
        }
    }
}

// Called with m_mutex held, after each change of the list.
void BluezKivBridge::saveRegistry() const
{
    if (m_settings.registryFile.empty()) {
        return;
    }
    // Written aside and renamed, so that a crash never leaves half a list.
    const std::string temporary = m_settings.registryFile + ".tmp";
    {
        // The inner block closes and flushes the file before it is renamed; otherwise the new name
        // could refer to a list not yet written out.
        std::ofstream out(temporary, std::ios::trunc);
        for (const Registered& r : m_registered) {
            out << r.kivID << ' ' << r.address << '\n';
        }
    }
    std::rename(temporary.c_str(), m_settings.registryFile.c_str());
}

// ---- the sensor methods ----

std::string BluezKivBridge::unavailableReason()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started ? m_unavailable : "the Bluetooth bridge has not started";
}

std::vector<std::string> BluezKivBridge::knownDevices()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> devices;
    for (const auto& [path, strap] : m_straps) {
        if (strap.heartRate) {
            devices.push_back(strap.alias + " (" + strap.address + (strap.paired ? ", paired" : "") + ")");
        }
    }
    return devices;
}

// Starts a discovery, or restarts the one running with an empty result list. discoveryReady is
// raised on the caller's thread before this returns; the discovered and discoveryComplete events
// come from the bridge thread.
void BluezKivBridge::discoverKivs()
{
    std::string adapter;
    uint64_t run = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_serviceUp || m_adapterPath.empty() || !m_adapterPowered) {
            throw KivException(ERR_BLUETOOTH_OFF, "Bluetooth is off");
        }
        m_discovering = true;
        m_discovered.clear();
        m_announceQueue.clear();
        // A strap counts as found when BlueZ hears it during this discovery (a new device, or a
        // known one whose signal strength comes in), not because BlueZ remembers it from before.
        m_discoveryEnds = Clock::now() + std::chrono::milliseconds(m_settings.discoveryMs);
        m_nextAnnounce = Clock::now();
        adapter = m_adapterPath;
        // Numbers this discovery, so that a late failure of an earlier StartDiscovery cannot cut a
        // newer one short.
        run = ++m_discoveryRun;
    }
    raise(&KivNativeCallbacks::discoveryReady, 0);
    post([this, adapter, run] {
        GVariantBuilder filter;
        g_variant_builder_init(&filter, G_VARIANT_TYPE("a{sv}"));
        const gchar* uuids[] = {HEART_RATE_SERVICE, nullptr};
        g_variant_builder_add(&filter, "{sv}", "UUIDs", g_variant_new_strv(uuids, -1));
        g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
        // A refused filter is not fatal: more devices are then heard, and updateObject still
        // queues only those with the heart-rate service.
        if (GVariant* r = call(adapter, ADAPTER, "SetDiscoveryFilter", g_variant_new("(a{sv})", &filter),
                               CALL_TIMEOUT_MS, nullptr)) {
            g_variant_unref(r);
        }
        std::string error;
        GVariant* started = call(adapter, ADAPTER, "StartDiscovery", nullptr, CALL_TIMEOUT_MS, &error);
        if (started != nullptr) {
            g_variant_unref(started);
            return;
        }
        // "InProgress" is another program's discovery, which finds our straps just as well.
        if (error.find("InProgress") == std::string::npos) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (run == m_discoveryRun) {
                m_discoveryEnds = Clock::now();  // nothing more will come: complete with what is known
            }
        }
    });
}

void BluezKivBridge::cancelDiscovery()
{
    // Posted because completing makes a D-Bus call and raises an event. Without a discovery
    // running it does nothing.
    post([this] { completeDiscovery(); });
}

bool BluezKivBridge::isDiscovering()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_discovering;
}

// Service, adapter and power together: the same condition that discoverKivs requires before it
// starts.
bool BluezKivBridge::isBluetoothActive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serviceUp && !m_adapterPath.empty() && m_adapterPowered;
}

std::optional<std::string> BluezKivBridge::getAllowedNameChars()
{
    return std::string(ALLOWED_NAME_CHARS);
}

int BluezKivBridge::getNumDiscoveredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_discovered.size());
}

std::optional<std::string> BluezKivBridge::getNameFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index comes from the program, and the list may have shrunk since the count was asked, so
    // out of range is answered with "no name", not an exception.
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        return std::nullopt;
    }
    const Strap* strap = byPath(m_discovered[static_cast<size_t>(index)]);
    return strap != nullptr ? std::optional<std::string>(strap->alias) : std::nullopt;
}

int BluezKivBridge::getKivIDFromDiscoveredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_discovered.size())) {
        // Stands for "no such entry"; real ids are positive.
        return -1;
    }
    const Strap* strap = byPath(m_discovered[static_cast<size_t>(index)]);
    return strap != nullptr ? strap->kivID : -1;
}

int BluezKivBridge::getNumRegisteredKivs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_registered.size());
}

std::optional<std::string> BluezKivBridge::getNameFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return std::nullopt;
    }
    const Registered& r = m_registered[static_cast<size_t>(index)];
    const Strap* strap = byID(r.kivID);
    // A registered strap that BlueZ has not seen since still has a name: its address.
    return strap != nullptr && !strap->alias.empty() ? strap->alias : r.address;
}

int BluezKivBridge::getKivIDFromRegisteredKiv(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return -1;
    }
    return m_registered[static_cast<size_t>(index)].kivID;
}

// The strap has to be known to BlueZ, because its address is stored with the id. Registering it
// again changes nothing and writes no file.
void BluezKivBridge::registerKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    if (std::none_of(m_registered.begin(), m_registered.end(), [&](const Registered& r) { return r.kivID == kivID; })) {
        m_registered.push_back({kivID, strap->address});
        saveRegistry();
    }
}

// An id that is not registered is no error; the list is then written unchanged.
void BluezKivBridge::unregisterKiv(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registered.erase(std::remove_if(m_registered.begin(), m_registered.end(),
                                      [&](const Registered& r) { return r.kivID == kivID; }),
                       m_registered.end());
    saveRegistry();
}

// Starts a connection and returns at once: true means a connected event will tell the outcome,
// unless the attempt is dropped first. False means Bluetooth is off, and an unknown id throws.
bool BluezKivBridge::connectToKiv(int kivID)
{
    std::string path;
    uint64_t connection = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_serviceUp || !m_adapterPowered) {
            return false;
        }
        Strap* strap = byID(kivID);
        if (strap == nullptr) {
            throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
        }
        // Already connected: the event is sent again, so the caller hears the same answer as after
        // a fresh connect.
        if (strap->ours) {
            raiseLater(&KivNativeCallbacks::connected, kivID, 0);
            return true;
        }
        // An attempt is under way, and its one event answers this call too.
        if (strap->connecting) {
            return true;
        }
        strap->connecting = true;
        // The attempt's number. A disconnect in the meantime raises it further, which turns the
        // rest of this attempt into a no-op.
        connection = ++strap->connection;
        path = strap->path;
    }
    post([this, kivID, path, connection] {
        std::string error;
        // May take up to connectTimeoutMs on the bridge thread; other posted work and ticks wait
        // until it returns.
        GVariant* reply = call(path, DEVICE, "Connect", nullptr, m_settings.connectTimeoutMs, &error);
        if (reply == nullptr && needsPairing(error, error)) {
            // The strap wants a bond first: pair (BlueZ's agent answers for "just works" straps),
            // then connect again.
            std::string pairError;
            GVariant* paired = call(path, DEVICE, "Pair", nullptr, m_settings.connectTimeoutMs, &pairError);
            // "AlreadyExists" means the bond is there, so the second Connect is worth trying; any
            // other failure ends the attempt.
            if (paired == nullptr && pairError.find("AlreadyExists") == std::string::npos) {
                failConnect(kivID, connection, ERR_NOT_PAIRED);
                return;
            }
            if (paired != nullptr) {
                g_variant_unref(paired);
            }
            error.clear();
            reply = call(path, DEVICE, "Connect", nullptr, m_settings.connectTimeoutMs, &error);
        }
        // Covers a first Connect that failed for other reasons as well as a second one that failed
        // after pairing.
        if (reply == nullptr) {
            failConnect(kivID, connection, ERR_FAILED);
            return;
        }
        g_variant_unref(reply);
        // Trusted, so BlueZ lets the strap reconnect by itself after a drop.
        setProperty(path, DEVICE, "Trusted", g_variant_new_boolean(TRUE));
        finishConnect(kivID, connection);
    });
    return true;
}

// Completes the attempt on the bridge thread, with a deadline of its own that starts after Connect
// has been answered.
void BluezKivBridge::finishConnect(int kivID, uint64_t connection)
{
    // The services are resolved a moment after Connect answers; wait for them on the loop.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_settings.connectTimeoutMs);
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Strap* strap = byID(kivID);
            // The strap has been removed, dropped or connected anew, or the bridge is closing:
            // nothing is left to report for this attempt.
            if (strap == nullptr || strap->connection != connection || m_stopping) {
                return;
            }
            if (strap->resolved && strap->connected) {
                // The table holds the characteristics of every device, so those outside this
                // strap's path are passed over.
                for (const auto& [path, uuid] : m_characteristics) {
                    if (!hasPrefix(path, strap->path)) {
                        continue;
                    }
                    if (uuid == MEASUREMENT) {
                        strap->measurementPath = path;
                    } else if (uuid == BATTERY_LEVEL) {
                        strap->batteryPath = path;
                    } else if (uuid == FIRMWARE_REVISION) {
                        strap->firmwarePath = path;
                    }
                }
                if (strap->measurementPath.empty()) {
                    break;  // no heart rate here after all
                }
                strap->connecting = false;
                // From here isConnected is true, and the strap may be streamed from.
                strap->ours = true;
                raiseLater(&KivNativeCallbacks::connected, kivID, 0);
                // Queued after the connected event. These reads block, so they must not run here,
                // where the lock is held.
                post([this, kivID] {
                    readBattery(kivID);
                    readVersion(kivID);
                });
                return;
            }
        }
        // Checked after the strap's state, so services that were resolved just in time still
        // count.
        if (Clock::now() > deadline) {
            break;
        }
        // This runs inside a callback of the very context that delivers BlueZ's signals. Without
        // turning it here, the ServicesResolved change would not arrive and the wait would run to
        // its deadline. Ticks and other posted work may run within it too, hence the fresh lookup
        // on each pass.
        g_main_context_iteration(m_context, FALSE);
        g_usleep(10000);
    }
    failConnect(kivID, connection, ERR_FAILED);
}

// Ends an attempt with a connected event that carries an error code. A stale attempt is ignored,
// so it cannot disturb a newer one.
void BluezKivBridge::failConnect(int kivID, uint64_t connection, int result)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr || strap->connection != connection) {
            return;
        }
        strap->connecting = false;
        path = strap->path;
    }
    // Connect may have succeeded before a later step failed, so the half-made link is ended.
    if (GVariant* r = call(path, DEVICE, "Disconnect", nullptr, CALL_TIMEOUT_MS, nullptr)) {
        g_variant_unref(r);
    }
    raise(&KivNativeCallbacks::connected, kivID, result);
}

// A blocking read on the bridge thread. No value means the read failed; an empty vector means the
// strap sent nothing.
std::optional<std::vector<uint8_t>> BluezKivBridge::readCharacteristic(const std::string& path)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    GVariant* reply = call(path, CHARACTERISTIC, "ReadValue", g_variant_new("(a{sv})", &options),
                           CALL_TIMEOUT_MS, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* bytes = g_variant_get_child_value(reply, 0);
    gsize size = 0;
    const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    // Copied, because the bytes belong to the reply that is released next.
    std::vector<uint8_t> value(data, data + size);
    g_variant_unref(bytes);
    g_variant_unref(reply);
    return value;
}

void BluezKivBridge::readBattery(int kivID)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        // The characteristic is only a fallback, left alone once Battery1 has reported.
        if (strap == nullptr || !strap->ours || strap->batteryFromDevice || strap->batteryPath.empty()) {
            return;
        }
        path = strap->batteryPath;
    }
    const auto value = readCharacteristic(path);
    if (!value || value->empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up again: the read ran without the lock, and the strap may have gone.
    if (Strap* strap = byID(kivID)) {
        // The level is a percentage, so a byte of 255 is stored as 100.
        strap->battery = std::min<int>(value->front(), 100);
        raiseLater(&KivNativeCallbacks::batteryLevelAvailable, kivID, 0);
    }
}

void BluezKivBridge::readVersion(int kivID)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr || !strap->ours || strap->firmwarePath.empty()) {
            return;
        }
        path = strap->firmwarePath;
    }
    const auto value = readCharacteristic(path);
    if (!value) {
        return;
    }
    // A text of the strap's own; the facade reads at most 16 characters of a version.
    std::string version(value->begin(), value->begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(value->size(), 16)));
    // Cut at the first NUL, for texts padded to a fixed length: "1.2" followed by zeros becomes
    // "1.2".
    version.erase(std::find(version.begin(), version.end(), '\0'), version.end());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Strap* strap = byID(kivID)) {
            strap->version = version;
        }
    }
    raise(&KivNativeCallbacks::versionAvailable, kivID, 0);
}

// The strap counts as disconnected before this returns, and BlueZ is told afterwards. It also
// abandons an attempt still connecting, which then raises neither connected nor disconnected.
void BluezKivBridge::disconnectFromKiv(int kivID)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr) {
            throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
        }
        path = strap->path;
        // Clears `ours`, so the Connected change that BlueZ sends later does not raise a second
        // event.
        dropStrap(*strap, 0);
    }
    post([this, path] {
        if (GVariant* r = call(path, DEVICE, "Disconnect", nullptr, CALL_TIMEOUT_MS, nullptr)) {
            g_variant_unref(r);
        }
    });
}

bool BluezKivBridge::isConnected(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    return strap != nullptr && strap->ours;
}

// False for a name that is empty, longer than 16 bytes or has a character outside
// ALLOWED_NAME_CHARS; an unknown id throws. True means that setNameComplete will carry the result.
bool BluezKivBridge::setName(int kivID, const std::string& name)
{
    if (name.empty() || name.size() > 16 ||
        name.find_first_not_of(ALLOWED_NAME_CHARS) != std::string::npos) {
        return false;
    }
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr) {
            throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
        }
        path = strap->path;
    }
    // A strap's own name is fixed in it; the alias is BlueZ's name for it on this machine, which
    // every program here shows.
    post([this, kivID, path, name] {
        const bool ok = setProperty(path, DEVICE, "Alias", g_variant_new_string(name.c_str()));
        if (ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (Strap* strap = byID(kivID)) {
                // Stored at once, so that getName gives the new name when setNameComplete arrives,
                // without waiting for BlueZ's change signal.
                strap->alias = name;
            }
        }
        raise(&KivNativeCallbacks::setNameComplete, kivID, ok ? 0 : ERR_FAILED);
    });
    return true;
}

bool BluezKivBridge::requestName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr) {
        return false;
    }
    // The alias is already in the table, so nothing is read; the event only tells the program to
    // call getName. Posting is allowed with the lock held.
    post([this, kivID] { raise(&KivNativeCallbacks::nameAvailable, kivID, 0); });
    return true;
}

bool BluezKivBridge::requestVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr || !strap->ours || strap->firmwarePath.empty()) {
        return false;  // the strap does not tell its firmware version
    }
    // Reads the characteristic again; versionAvailable follows only when the read succeeds.
    post([this, kivID] { readVersion(kivID); });
    return true;
}

// Answered from the bridge's own state: pingResponse shows that the strap counts as connected, and
// nothing is sent to it.
bool BluezKivBridge::ping(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr || !strap->ours) {
        return false;
    }
    post([this, kivID] { raise(&KivNativeCallbacks::pingResponse, kivID, 0); });
    return true;
}

int BluezKivBridge::getBatteryLevel(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    // Negative until a level has arrived from Battery1 or from the characteristic.
    if (strap->battery < 0) {
        throw KivException(ERR_FAILED, "the strap does not report its battery");
    }
    return strap->battery;
}

int BluezKivBridge::getBatteryEvent(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The id is still checked, so an unknown strap throws as in getBatteryLevel; a known one has
    // the single answer 0.
    if (byID(kivID) == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    return 0;
}

std::optional<std::string> BluezKivBridge::getName(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    return strap->alias;
}

std::optional<std::string> BluezKivBridge::getVersion(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr) {
        throw KivException(ERR_UNKNOWN_SENSOR, "no such sensor");
    }
    // Empty until readVersion has stored a text, so "not known yet" is told apart from a version.
    if (strap->version.empty()) {
        return std::nullopt;
    }
    return strap->version;
}

// Starts a fresh analysis and asks for notifications. The strap must be connected, else this
// throws; a stream already running is left alone and raises no event.
void BluezKivBridge::startStream(int kivID)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr || !strap->ours) {
            throw KivException(ERR_UNKNOWN_SENSOR, "the strap is not connected");
        }
        if (strap->streaming) {
            return;
        }
        if (strap->analyser == nullptr) {
            strap->analyser = std::make_unique<HeartRateAnalyser>(m_settings.analyser);
        }
        // Kept from one stream to the next but emptied, since times start again from zero.
        strap->analyser->reset();
        strap->streaming = true;
        // -1 marks "no output yet", which getAnalyzerOutput passes on, so results of the previous
        // stream are not taken for new ones.
        strap->outputCount = -1;
        strap->streamStart = Clock::now();
        strap->lastValue = strap->streamStart;
        // The clock's epoch stands for "no beat yet".
        strap->lastBeat = Clock::time_point{};
        // The first output comes one interval after the start, when some data can have gathered.
        strap->nextOutput = strap->streamStart + std::chrono::milliseconds(m_settings.outputIntervalMs);
        path = strap->measurementPath;
    }
    post([this, kivID, path] {
        const bool ok = [&] {
            GVariant* r = call(path, CHARACTERISTIC, "StartNotify", nullptr, CALL_TIMEOUT_MS, nullptr);
            if (r != nullptr) {
                g_variant_unref(r);
            }
            return r != nullptr;
        }();
        if (!ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (Strap* strap = byID(kivID)) {
                // Streaming was set in advance; BlueZ refused, so it is taken back before the
                // event reports the failure.
                strap->streaming = false;
            }
        }
        raise(&KivNativeCallbacks::streamingChanged, kivID, ok ? 0 : ERR_FAILED);
    });
}

// Measurements still on their way are ignored as soon as the flag is cleared. The last output
// stays readable until a reset or a new stream.
void BluezKivBridge::stopStream(int kivID)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Strap* strap = byID(kivID);
        if (strap == nullptr || !strap->streaming) {
            return;
        }
        strap->streaming = false;
        path = strap->measurementPath;
    }
    post([this, kivID, path] {
        if (GVariant* r = call(path, CHARACTERISTIC, "StopNotify", nullptr, CALL_TIMEOUT_MS, nullptr)) {
            g_variant_unref(r);
        }
        // Result 0 even when StopNotify fails, because for the program the stream has ended
        // already.
        raise(&KivNativeCallbacks::streamingChanged, kivID, 0);
    });
}

bool BluezKivBridge::isStreaming(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    return strap != nullptr && strap->streaming;
}

bool BluezKivBridge::isActive(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    return strap != nullptr && strap->streaming && strap->active;
}

// Returns how many values the last output has, which may exceed what was copied: with capacity 2
// and an output of 5, two values are written and 5 is returned. -1 means an unknown strap or no
// output yet.
int BluezKivBridge::getAnalyzerOutput(int kivID, double* out, int capacity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Strap* strap = byID(kivID);
    if (strap == nullptr || strap->outputCount < 0) {
        return -1;
    }
    for (int i = 0; i < std::min(capacity, strap->outputCount); ++i) {
        out[i] = strap->output[i];
    }
    return strap->outputCount;
}

// Discards the gathered data and the last output while the stream goes on. The time scale keeps
// running from the stream's start.
void BluezKivBridge::reset(int kivID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Strap* strap = byID(kivID);
    if (strap != nullptr && strap->analyser != nullptr) {
        strap->analyser->reset();
        strap->outputCount = -1;
    }
}

void BluezKivBridge::powerOff(int kivID)
{
    // A strap cannot be switched off from here; ending the link is the nearest thing.
    disconnectFromKiv(kivID);
}

// Notes which straps were streaming, so that resume can restart just those; the connections are
// kept.
void BluezKivBridge::suspend()
{
    std::vector<int> streaming;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [path, strap] : m_straps) {
            strap.suspendedStream = strap.streaming;
            if (strap.streaming) {
                streaming.push_back(strap.kivID);
            }
        }
    }
    // Done after the lock is released, because stopStream takes it.
    for (int kivID : streaming) {
        stopStream(kivID);
    }
}

void BluezKivBridge::resume()
{
    std::vector<int> resumed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [path, strap] : m_straps) {
            // A strap whose link was lost meanwhile is passed over, since startStream would throw
            // for it.
            if (strap.suspendedStream && strap.ours) {
                resumed.push_back(strap.kivID);
            }
            strap.suspendedStream = false;
        }
    }
    for (int kivID : resumed) {
        startStream(kivID);
    }
    // Queued behind the StartNotify requests of the resumed straps.
    post([this] { raise(&KivNativeCallbacks::systemResumed, 0); });
}

}  // namespace Corvane
