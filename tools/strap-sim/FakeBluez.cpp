/*
 * Plays the BlueZ daemon on a D-Bus bus, so that a client of org.bluez can scan, pair, connect and
 * receive heart rate measurements from made straps. Straps are added first; start() then spawns a
 * thread that connects, exports the objects, takes the org.bluez name and runs a GLib main loop.
 * Bus calls, the notify timer and posted work are handled on that thread, while getters and a few
 * setters run on the caller's thread, so m_mutex guards the state they share. Properties live in
 * m_objects as GVariants, and setProp both stores a change and announces it, which is also how
 * measurements reach the client.
 */
#include "FakeBluez.h"

#include "platform/kiv/GlibPost.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>

namespace zindle::strapsim {

namespace {

constexpr const char* ADAPTER_PATH = "/org/bluez/hci0";
// The 16-bit Bluetooth numbers are written out on the Bluetooth base UUID, so 0x180d becomes
// 0000180d-0000-1000-8000-00805f9b34fb. BlueZ passes UUIDs around in this long text form.
constexpr const char* HEART_RATE_SERVICE = "0000180d-0000-1000-8000-00805f9b34fb";
constexpr const char* MEASUREMENT = "00002a37-0000-1000-8000-00805f9b34fb";
constexpr const char* BATTERY_SERVICE = "0000180f-0000-1000-8000-00805f9b34fb";
constexpr const char* BATTERY_LEVEL = "00002a19-0000-1000-8000-00805f9b34fb";
constexpr const char* INFORMATION_SERVICE = "0000180a-0000-1000-8000-00805f9b34fb";
constexpr const char* FIRMWARE_REVISION = "00002a26-0000-1000-8000-00805f9b34fb";

// GDBus checks incoming calls against this text: a method that is not listed, or arguments of
// another signature, are answered with an error before onMethod runs. A new method or property
// therefore has to be declared here as well as handled below, and the types must match the
// GVariants stored by registerAll and setProp, such as "n" for the int16 RSSI.
constexpr const char* INTROSPECTION = R"(<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg name="objects" type="a{oa{sa{sv}}}" direction="out"/></method>
    <signal name="InterfacesAdded"><arg type="o"/><arg type="a{sa{sv}}"/></signal>
    <signal name="InterfacesRemoved"><arg type="o"/><arg type="as"/></signal>
  </interface>
  <interface name="org.bluez.Adapter1">
    <method name="StartDiscovery"/>
    <method name="StopDiscovery"/>
    <method name="SetDiscoveryFilter"><arg name="filter" type="a{sv}" direction="in"/></method>
    <property name="Address" type="s" access="read"/>
    <property name="Powered" type="b" access="readwrite"/>
    <property name="Discovering" type="b" access="read"/>
  </interface>
  <interface name="org.bluez.Device1">
    <method name="Connect"/>
    <method name="Disconnect"/>
    <method name="Pair"/>
    <property name="Address" type="s" access="read"/>
    <property name="Name" type="s" access="read"/>
    <property name="Alias" type="s" access="readwrite"/>
    <property name="Paired" type="b" access="read"/>
    <property name="Trusted" type="b" access="readwrite"/>
    <property name="Connected" type="b" access="read"/>
    <property name="ServicesResolved" type="b" access="read"/>
    <property name="UUIDs" type="as" access="read"/>
    <property name="RSSI" type="n" access="read"/>
  </interface>
  <interface name="org.bluez.Battery1">
    <property name="Percentage" type="y" access="read"/>
  </interface>
  <interface name="org.bluez.GattService1">
    <property name="UUID" type="s" access="read"/>
    <property name="Primary" type="b" access="read"/>
    <property name="Device" type="o" access="read"/>
  </interface>
  <interface name="org.bluez.GattCharacteristic1">
    <method name="ReadValue"><arg name="options" type="a{sv}" direction="in"/><arg name="value" type="ay" direction="out"/></method>
    <method name="StartNotify"/>
    <method name="StopNotify"/>
    <property name="UUID" type="s" access="read"/>
    <property name="Service" type="o" access="read"/>
    <property name="Value" type="ay" access="read"/>
    <property name="Notifying" type="b" access="read"/>
  </interface>
</node>)";

GDBusNodeInfo* introspection()
{
    // Parsed once, on the first call, and kept for the life of the process, because addObject
    // takes interface pointers that belong to this tree.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    return info;
}

// Copies the data into a new "ay" value. The result is floating, so the receiver has to sink it,
// as addObject and setProp do. An empty vector gives an empty array.
GVariant* bytes(const std::vector<uint8_t>& data)
{
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1);
}

}  // namespace

// One exported path with the interfaces registered on it. It owns a reference to each stored
// GVariant and drops it in the destructor, so an Object must not be copied: the copy would release
// the same values a second time.
struct FakeBluez::Object {
    std::string path;
    std::vector<std::string> interfaces;  // in the order they were added
    // Interface name, then property name, then value. The values are sunk references, so anyone
    // replacing one must release the old one first, as setProp does.
    std::map<std::string, std::map<std::string, GVariant*>> properties;
    ~Object()
    {
        for (auto& [interface, values] : properties) {
            for (auto& [name, value] : values) {
                g_variant_unref(value);
            }
        }
    }
};

// The state of one strap behind its bus objects. The flags here decide how calls are answered; the
// properties in m_objects are what the client sees, so a change to connected, paired or notifying
// needs a matching setProp.
struct FakeBluez::Device {
    // A copy of what addStrap was given; setWorn and setBattery change it later.
    Strap config;
    std::string path;
    // Filled by registerAll, and left empty for a service the strap does not have. An empty path
    // cannot match the path of a call, since D-Bus object paths have at least the leading slash.
    std::string measurementPath, batteryPath, firmwarePath;
    bool paired = false;
    bool connected = false;
    bool notifying = false;
    // Keeps the link and the subscription up while notifyAll skips the strap, which looks to the
    // client like a strap that has stopped talking.
    bool silent = false;
    // Counts Value updates made by notifyAll. It runs on across disconnects and new subscriptions.
    int sent = 0;
    std::unique_ptr<Corvane::HeartRateSignal> heart;
    double playedSeconds = 0;  // how far the made heart has beaten
    // Monotonic time in microseconds at the last StartNotify; notifyAll measures elapsed time from
    // here.
    gint64 notifyStart = 0;
};

FakeBluez::FakeBluez(std::string busAddress, int notifyIntervalMs)
    : m_busAddress(std::move(busAddress)), m_notifyIntervalMs(notifyIntervalMs)
{
}

FakeBluez::~FakeBluez()
{
    stop();
}

// Returns the index by which the other methods name the strap: 0 for the first, 1 for the second.
// Straps are not erased from m_devices, so an index stays valid. Call it before start(), because
// registerAll walks the list once and a strap added later would have no objects on the bus.
int FakeBluez::addStrap(const Strap& strap)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto device = std::make_unique<Device>();
    device->config = strap;
    std::string name = strap.address;
    // D-Bus paths allow letters, digits and underscores between slashes but no colons, so
    // AA:BB:CC:DD:EE:FF ends up as dev_AA_BB_CC_DD_EE_FF, the form BlueZ uses too.
    std::replace(name.begin(), name.end(), ':', '_');
    device->path = std::string(ADAPTER_PATH) + "/dev_" + name;
    device->heart = std::make_unique<Corvane::HeartRateSignal>(strap.heart);
    m_devices.push_back(std::move(device));
    return static_cast<int>(m_devices.size()) - 1;
}

// Blocks until the loop thread has either taken the bus name or given up, so on true the client
// can start at once. On success error is overwritten with an empty string. After a failure the
// thread still has to be joined, which stop() or the destructor does.
bool FakeBluez::start(std::string& error)
{
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    m_thread = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers a thread that finished its setup before this wait began; a notification
    // alone would be missed then.
    m_startedWait.wait(lock, [this] { return m_startDone; });
    error = m_startError;
    return error.empty();
}

// Does nothing if the thread was not started or was already joined, so the destructor may call it
// again. It must not run on the loop thread, which would then wait for itself.
void FakeBluez::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    // The quit is posted, not called here, because start() returns before run() has entered
    // g_main_loop_run. A quit made in that gap would be forgotten when the loop starts; as queued
    // work it waits for the loop to pick it up.
    post([this] { g_main_loop_quit(m_loop); });
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    m_loop = nullptr;
    m_context = nullptr;
}

// Hands work to the loop thread. m_context is made by start() and released by stop(), so the
// methods that post belong between those two calls.
void FakeBluez::post(std::function<void()> work)
{
    Corvane::postToContext(m_context, std::move(work));
}

// Body of the loop thread: connect, export, take the name, report to start(), loop until stop(),
// then clean up in reverse. If the setup fails, the loop is skipped and the same cleanup runs.
void FakeBluez::run()
{
    // GDBus delivers calls on the context that is the thread default when an object is registered.
    // Without this push they would go to the default context, which this thread does not run.
    g_main_context_push_thread_default(m_context);
    GError* error = nullptr;
    m_bus = g_dbus_connection_new_for_address_sync(
        m_busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    std::string failure;
    if (m_bus == nullptr) {
        failure = std::string("cannot reach the bus: ") + (error != nullptr ? error->message : "?");
        g_clear_error(&error);
    } else {
        // A connection with exit-on-close set would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(m_bus, FALSE);
        // The objects are exported before the name is requested, so a client that reacts to
        // org.bluez appearing finds them in place. Calls that come in early wait on m_context
        // until the loop runs.
        registerAll();
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.bluez", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        guint32 answer = 0;
        if (reply != nullptr) {
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
        }
        // 1 is the D-Bus answer for "primary owner". A failed call leaves answer at 0 and a name
        // held by someone else gives another number, so both end up here.
        if (answer != 1) {
            failure = "cannot own org.bluez on that bus";
        }
        g_clear_error(&error);
    }
    GSource* timer = g_timeout_source_new(static_cast<guint>(m_notifyIntervalMs));
    g_source_set_callback(
        timer,
        [](gpointer self) -> gboolean {
            static_cast<FakeBluez*>(self)->notifyAll();
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(timer, m_context);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_startError = failure;
        m_startDone = true;
    }
    m_startedWait.notify_all();
    if (failure.empty()) {
        g_main_loop_run(m_loop);
    }
    // The timer goes first so that the drain below cannot call notifyAll once more.
    g_source_destroy(timer);
    g_source_unref(timer);
    if (m_bus != nullptr) {
        for (unsigned id : m_registrations) {
            g_dbus_connection_unregister_object(m_bus, id);
        }
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
        m_bus = nullptr;
    }
    // Runs work that was still queued when the loop quit. m_bus is already null, so setProp stores
    // values but sends no signals. The objects are cleared after this, since that work may still
    // look them up.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.clear();
    }
    g_main_context_pop_thread_default(m_context);
}

// ---- the objects ----

namespace {

// These three functions turn GDBus callbacks into member calls; self is the pointer that addObject
// passed at registration. GDBus invokes them on the loop thread without m_mutex, and the members
// take it themselves.
void onMethod(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* method,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    static_cast<FakeBluez*>(self)->methodCall(path, interface, method, parameters, invocation);
}

GVariant* onGet(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* name,
                GError** error, gpointer self)
{
    GVariant* value = static_cast<FakeBluez*>(self)->getProperty(path, interface, name);
    if (value == nullptr) {
        // GDBus expects an error to be set when a getter returns null. RSSI takes this way until a
        // scan has seen the strap.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
}

gboolean onSet(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* name,
               GVariant* value, GError** error, gpointer self)
{
    if (!static_cast<FakeBluez*>(self)->setPropertyFromCaller(path, interface, name, value)) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set", name);
        return FALSE;
    }
    return TRUE;
}

const GDBusInterfaceVTable VTABLE = {onMethod, onGet, onSet, {nullptr}};

}  // namespace

// Adds one interface to a path, creating the Object on first use. A second call for the same path
// extends it, which is how Battery1 comes to sit beside Device1. The caller holds m_mutex and
// hands over floating values, which are sunk here.
void FakeBluez::addObject(const std::string& path, const std::string& interface,
                          std::map<std::string, GVariant*> properties)
{
    auto& object = m_objects[path];
    if (!object) {
        object = std::make_unique<Object>();
        object->path = path;
    }
    object->interfaces.push_back(interface);
    for (auto& [name, value] : properties) {
        object->properties[interface][name] = g_variant_ref_sink(value);
    }
    GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(introspection(), interface.c_str());
    // GDBus registers one interface at a time, so a path with two interfaces yields two ids; run()
    // takes them all back before closing the connection.
    const unsigned id =
        g_dbus_connection_register_object(m_bus, path.c_str(), info, &VTABLE, this, nullptr, nullptr);
    m_registrations.push_back(id);
}

// Builds the whole tree from the strap configurations. The GATT objects are exported up front and
// stay exported across connects and disconnects; a link change shows in the Connected and
// ServicesResolved properties instead.
void FakeBluez::registerAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    addObject("/", "org.freedesktop.DBus.ObjectManager", {});
    addObject(ADAPTER_PATH, "org.bluez.Adapter1",
              {{"Address", g_variant_new_string("00:1A:7D:DA:71:13")},
               {"Powered", g_variant_new_boolean(m_powered)},
               {"Discovering", g_variant_new_boolean(FALSE)}});
    for (auto& device : m_devices) {
        const Strap& c = device->config;
        std::vector<const char*> uuids;
        if (c.heartRate) {
            uuids.push_back(HEART_RATE_SERVICE);
        }
        if (c.battery >= 0) {
            uuids.push_back(BATTERY_SERVICE);
        }
        if (!c.firmware.empty()) {
            uuids.push_back(INFORMATION_SERVICE);
        }
        // The length of -1 given to g_variant_new_strv below means "up to the null entry", so this
        // terminator is needed even when the strap has no services.
        uuids.push_back(nullptr);
        addObject(device->path, "org.bluez.Device1",
                  {{"Address", g_variant_new_string(c.address.c_str())},
                   {"Name", g_variant_new_string(c.alias.c_str())},
                   {"Alias", g_variant_new_string(c.alias.c_str())},
                   {"Paired", g_variant_new_boolean(FALSE)},
                   {"Trusted", g_variant_new_boolean(FALSE)},
                   {"Connected", g_variant_new_boolean(FALSE)},
                   {"ServicesResolved", g_variant_new_boolean(FALSE)},
                   {"UUIDs", g_variant_new_strv(uuids.data(), -1)}});
        // Some straps show their level as a property of the device as well; the battery service
        // further down is made in either case.
        if (c.battery >= 0 && c.batteryAsDevice) {
            addObject(device->path, "org.bluez.Battery1",
                      {{"Percentage", g_variant_new_byte(static_cast<guchar>(c.battery))}});
        }
        auto service = [&](const std::string& servicePath, const char* uuid) {
            addObject(servicePath, "org.bluez.GattService1",
                      {{"UUID", g_variant_new_string(uuid)},
                       {"Primary", g_variant_new_boolean(TRUE)},
                       {"Device", g_variant_new_object_path(device->path.c_str())}});
        };
        auto characteristic = [&](const std::string& charPath, const std::string& servicePath, const char* uuid,
                                  const std::vector<uint8_t>& value) {
            addObject(charPath, "org.bluez.GattCharacteristic1",
                      {{"UUID", g_variant_new_string(uuid)},
                       {"Service", g_variant_new_object_path(servicePath.c_str())},
                       {"Value", bytes(value)},
                       {"Notifying", g_variant_new_boolean(FALSE)}});
        };
        if (c.heartRate) {
            service(device->path + "/service000c", HEART_RATE_SERVICE);
            device->measurementPath = device->path + "/service000c/char000d";
            characteristic(device->measurementPath, device->path + "/service000c", MEASUREMENT, {});
        }
        if (c.battery >= 0) {
            service(device->path + "/service0010", BATTERY_SERVICE);
            device->batteryPath = device->path + "/service0010/char0011";
            characteristic(device->batteryPath, device->path + "/service0010", BATTERY_LEVEL,
                           {static_cast<uint8_t>(c.battery)});
        }
        if (!c.firmware.empty()) {
            service(device->path + "/service0014", INFORMATION_SERVICE);
            device->firmwarePath = device->path + "/service0014/char0015";
            characteristic(device->firmwarePath, device->path + "/service0014", FIRMWARE_REVISION,
                           std::vector<uint8_t>(c.firmware.begin(), c.firmware.end()));
        }
    }
}

// Builds the GetManagedObjects reply, from the innermost dictionary outwards. Adding a builder to
// its parent also ends it, so no separate end call is needed. The caller holds m_mutex, and the
// floating result is consumed by the method reply.
GVariant* FakeBluez::managedObjects()
{
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    for (const auto& [path, object] : m_objects) {
        // The root carries the object manager itself and is left out. Device and GATT paths begin
        // with the adapter path, so one prefix test hides the entire subtree once the adapter is
        // gone.
        if (path == "/" || (!m_adapterPresent && path.rfind(ADAPTER_PATH, 0) == 0)) {
            continue;
        }
        GVariantBuilder interfaces;
        g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
        for (const std::string& interface : object->interfaces) {
            GVariantBuilder values;
            g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
            for (const auto& [name, value] : object->properties[interface]) {
                g_variant_builder_add(&values, "{sv}", name.c_str(), value);
            }
            g_variant_builder_add(&interfaces, "{sa{sv}}", interface.c_str(), &values);
        }
        g_variant_builder_add(&objects, "{oa{sa{sv}}}", path.c_str(), &interfaces);
    }
    return g_variant_new("(a{oa{sa{sv}}})", &objects);
}

// Replaces a stored property and, if announce is set, broadcasts PropertiesChanged. The caller
// must hold m_mutex, and a floating value is taken over here.
void FakeBluez::setProp(const std::string& path, const std::string& interface, const std::string& name,
                        GVariant* value, bool announce)
{
    auto found = m_objects.find(path);
    if (found == m_objects.end()) {
        // Nobody will store the value, so sinking and releasing it frees a floating one instead of
        // leaking it.
        g_variant_unref(g_variant_ref_sink(value));
        return;
    }
    GVariant*& slot = found->second->properties[interface][name];
    if (slot != nullptr) {
        g_variant_unref(slot);
    }
    slot = g_variant_ref_sink(value);
    if (announce && m_bus != nullptr) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", name.c_str(), slot);
        // The null destination makes this a broadcast. The final null stands for an empty list of
        // invalidated properties, since the new value travels in the signal itself.
        g_dbus_connection_emit_signal(m_bus, nullptr, path.c_str(), "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", interface.c_str(), &changed, nullptr), nullptr);
    }
}

GVariant* FakeBluez::getProperty(const std::string& path, const std::string& interface, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_objects.find(path);
    if (found == m_objects.end()) {
        return nullptr;
    }
    auto& values = found->second->properties[interface];
    auto value = values.find(name);
    // The extra reference belongs to GDBus, which releases it after sending, so the stored value
    // survives the read.
    return value == values.end() ? nullptr : g_variant_ref(value->second);
}

bool FakeBluez::setPropertyFromCaller(const std::string& path, const std::string& interface,
                                      const std::string& name, GVariant* value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (interface == "org.bluez.Device1" && (name == "Alias" || name == "Trusted")) {
        note("Set " + name + " " + path.substr(path.rfind('/') + 1) + " " +
             (name == "Alias" ? g_variant_get_string(value, nullptr) : (g_variant_get_boolean(value) ? "true" : "false")));
        setProp(path, interface, name, g_variant_ref(value));
        return true;
    }
    if (interface == "org.bluez.Adapter1" && name == "Powered") {
        const bool on = g_variant_get_boolean(value) != FALSE;
        // Switching the power takes m_mutex, which is held here and is not recursive, so the work
        // is posted. The caller may get its reply before the Powered property has changed.
        post([this, on] { setPowered(on); });
        return true;
    }
    return false;
}

// Appends to the log that calls() returns; the caller holds m_mutex.
void FakeBluez::note(const std::string& call)
{
    m_calls.push_back(call);
}

// Moves the flags and the bus properties together; the caller holds m_mutex. Losing the link also
// ends the subscription, so the client has to call StartNotify again after reconnecting.
// ServicesResolved follows Connected at once, without a discovery phase in between.
void FakeBluez::setConnected(Device& device, bool connected)
{
    device.connected = connected;
    if (!connected) {
        device.notifying = false;
        if (!device.measurementPath.empty()) {
            setProp(device.measurementPath, "org.bluez.GattCharacteristic1", "Notifying", g_variant_new_boolean(FALSE));
        }
    }
    setProp(device.path, "org.bluez.Device1", "Connected", g_variant_new_boolean(connected));
    setProp(device.path, "org.bluez.Device1", "ServicesResolved", g_variant_new_boolean(connected));
}

// Answers a call from the client. Each path must reply exactly once, because the reply gives the
// invocation back to GDBus. The checks run from the outside in: adapter present, power on, then
// the state of the strap. Property signals are emitted before the reply, so a client can see
// Connected change before its Connect call returns.
void FakeBluez::methodCall(const std::string& path, const std::string& interface, const std::string& method,
                           GVariant* parameters, void* invocationPointer)
{
    auto* invocation = static_cast<GDBusMethodInvocation*>(invocationPointer);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto fail = [&](const char* name, const char* message) {
        g_dbus_method_invocation_return_dbus_error(invocation, name, message);
    };
    if (interface == "org.freedesktop.DBus.ObjectManager") {
        g_dbus_method_invocation_return_value(invocation, managedObjects());
        return;
    }
    if (!m_adapterPresent) {
        fail("org.freedesktop.DBus.Error.UnknownObject", "no such object");
        return;
    }
    if (interface == "org.bluez.Adapter1") {
        // Logged before the power check, so refused calls appear in calls() too.
        note(method == "SetDiscoveryFilter" ? "SetDiscoveryFilter" : method);
        if (method == "SetDiscoveryFilter") {
            GVariant* filter = g_variant_get_child_value(parameters, 0);
            GVariant* uuids = g_variant_lookup_value(filter, "UUIDs", G_VARIANT_TYPE_STRING_ARRAY);
            if (uuids != nullptr) {
                gsize count = 0;
                const gchar** list = g_variant_get_strv(uuids, &count);
                for (gsize i = 0; i < count; ++i) {
                    // Extends the entry just made by note(), giving for example
                    // "SetDiscoveryFilter 0000180d-0000-1000-8000-00805f9b34fb". The lock is held
                    // throughout, so the last entry is still that one.
                    m_calls.back() += std::string(" ") + list[i];
                }
                // g_variant_get_strv allocates just the array; the strings belong to uuids, so
                // g_free is enough and must come before any use of them ends with the unref.
                g_free(list);
                g_variant_unref(uuids);
            }
            g_variant_unref(filter);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (!m_powered) {
            fail("org.bluez.Error.NotReady", "Resource Not Ready");
            return;
        }
        if (method == "StartDiscovery") {
            m_discovering = true;
            setProp(ADAPTER_PATH, "org.bluez.Adapter1", "Discovering", g_variant_new_boolean(TRUE));
            // Straps in range answer the scan a moment later, one after the other.
            int delay = 200;
            for (auto& device : m_devices) {
                // Skipped straps take no time slot: with three straps and the second connected,
                // the first answers after 200 ms and the third after 400 ms.
                if (!device->config.advertising || device->connected) {
                    continue;
                }
                const std::string devicePath = device->path;
                Corvane::postToContext(
                    m_context,
                    [this, devicePath] {
                        // Runs later from the loop, after methodCall has released the lock.
                        // StopDiscovery or a power loss in the meantime clears m_discovering, and
                        // the strap then stays unseen.
                        std::lock_guard<std::mutex> inner(m_mutex);
                        if (m_discovering) {
                            // Seen: BlueZ announces the signal strength of each advertisement.
                            setProp(devicePath, "org.bluez.Device1", "RSSI", g_variant_new_int16(-58));
                        }
                    },
                    static_cast<unsigned>(delay));
                delay += 200;
            }
        } else if (method == "StopDiscovery") {
            m_discovering = false;
            setProp(ADAPTER_PATH, "org.bluez.Adapter1", "Discovering", g_variant_new_boolean(FALSE));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    Device* device = nullptr;
    for (auto& candidate : m_devices) {
        // A GATT call arrives on the path of a characteristic, so those paths are matched as well
        // as the device path to find the strap it belongs to.
        if (path == candidate->path || path == candidate->measurementPath || path == candidate->batteryPath ||
            path == candidate->firmwarePath) {
            device = candidate.get();
        }
    }
    if (device == nullptr) {
        fail("org.freedesktop.DBus.Error.UnknownObject", "no such object");
        return;
    }
    note(method + " " + device->config.address);
    if (!m_powered) {
        fail("org.bluez.Error.NotReady", "Resource Not Ready");
        return;
    }
    if (interface == "org.bluez.Device1") {
        if (method == "Pair") {
            if (device->config.pairingFails) {
                fail("org.bluez.Error.AuthenticationFailed", "Authentication Failed");
                return;
            }
            if (device->paired) {
                fail("org.bluez.Error.AlreadyExists", "Already Exists");
                return;
            }
            device->paired = true;
            setProp(device->path, "org.bluez.Device1", "Paired", g_variant_new_boolean(TRUE));
        } else if (method == "Connect") {
            // The client has to call Pair first and then Connect again; Connect does not pair by
            // itself.
            if (device->config.needsPairing && !device->paired) {
                fail("org.bluez.Error.AuthenticationRequired", "Authentication Required");
                return;
            }
            if (!device->config.advertising) {
                fail("org.bluez.Error.Failed", "Host is down");
                return;
            }
            setConnected(*device, true);
        } else if (method == "Disconnect") {
            // Disconnecting an unconnected strap succeeds without sending signals.
            if (device->connected) {
                setConnected(*device, false);
            }
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    // From here on the call is for a characteristic, and those need a live link.
    if (!device->connected) {
        fail("org.bluez.Error.Failed", "Not connected");
        return;
    }
    if (method == "StartNotify") {
        if (path != device->measurementPath) {
            fail("org.bluez.Error.NotSupported", "Operation is not supported");
            return;
        }
        device->notifying = true;
        device->notifyStart = g_get_monotonic_time();
        setProp(path, "org.bluez.GattCharacteristic1", "Notifying", g_variant_new_boolean(TRUE));
    } else if (method == "StopNotify") {
        device->notifying = false;
        setProp(path, "org.bluez.GattCharacteristic1", "Notifying", g_variant_new_boolean(FALSE));
    } else if (method == "ReadValue") {
        GVariant* value = m_objects[path]->properties["org.bluez.GattCharacteristic1"]["Value"];
        // "@ay" puts the stored value into the tuple with a reference of its own, so the property
        // stays intact. A read returns whatever setProp stored last.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ay)", value));
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// ---- the made heart ----

void FakeBluez::notifyAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& device : m_devices) {
        if (!device->notifying || device->silent || !device->connected) {
            continue;
        }
        const Strap& c = device->config;
        const double now = static_cast<double>(g_get_monotonic_time() - device->notifyStart) / 1e6;
        std::vector<uint16_t> intervals;
        int rate = 0;
        if (c.worn) {
            while (device->heart->time() < now) {
                const double rr = device->heart->nextInterval();
                // The measurement format counts intervals in 1/1024 s, while rr is in
                // milliseconds: 800 ms gives 819.2, rounded to 819.
                intervals.push_back(static_cast<uint16_t>(std::lround(rr * 1024.0 / 1000.0)));
            }
            rate = static_cast<int>(std::lround(device->heart->rate()));
        } else {
            // Off the skin nothing beats; the made heart waits where it was.
            while (device->heart->time() < now) {
                // The beats are drawn and thrown away, so that heart time keeps up with now.
                // Otherwise the first tick after the strap is put back on would deliver the beats
                // of the whole gap. The rate sent meanwhile is 0.
                device->heart->nextInterval();
            }
        }
        uint8_t flags = 0;
        if (c.contactBits) {
            // 0x04 says that the strap can sense contact and 0x02 that it has it, so a worn strap
            // sends 0x06 and one that is off the skin 0x04.
            flags |= 0x04;
            if (c.worn) {
                flags |= 0x02;
            }
        }
        std::vector<uint8_t> value;
        value.push_back(flags);
        // Bit 0 of the flags stays clear, which tells the reader that the rate is a single byte;
        // it has to fit in 255.
        value.push_back(static_cast<uint8_t>(rate));
        if (c.intervals && !intervals.empty()) {
            value[0] |= 0x10;
            // A notification holds at most nine intervals; the rest of a long gap is lost, as on
            // a real strap.
            const size_t from = intervals.size() > 9 ? intervals.size() - 9 : 0;
            for (size_t i = from; i < intervals.size(); ++i) {
                // Low byte first, as Bluetooth sends numbers: 819 is 0x0333 and goes out as 0x33,
                // 0x03.
                value.push_back(static_cast<uint8_t>(intervals[i] & 0xff));
                value.push_back(static_cast<uint8_t>(intervals[i] >> 8));
            }
        }
        setProp(device->measurementPath, "org.bluez.GattCharacteristic1", "Value", bytes(value));
        ++device->sent;
    }
}

// ---- the world ----

void FakeBluez::setPowered(bool on)
{
    post([this, on] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_powered = on;
        if (!on) {
            for (auto& device : m_devices) {
                if (device->connected) {
                    setConnected(*device, false);
                }
            }
            m_discovering = false;
        }
        setProp(ADAPTER_PATH, "org.bluez.Adapter1", "Powered", g_variant_new_boolean(on));
    });
}

// Acts like an adapter being unplugged: the flags are cleared without property signals, and the
// client learns of it from InterfacesRemoved on the adapter path alone. Afterwards
// managedObjects() leaves out the subtree and adapter, device and GATT methods fail with
// UnknownObject.
void FakeBluez::removeAdapter()
{
    post([this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_adapterPresent = false;
        for (auto& device : m_devices) {
            device->connected = false;
            device->notifying = false;
        }
        const gchar* adapterInterfaces[] = {"org.bluez.Adapter1", nullptr};
        g_dbus_connection_emit_signal(m_bus, nullptr, "/", "org.freedesktop.DBus.ObjectManager",
                                      "InterfacesRemoved",
                                      g_variant_new("(o^as)", ADAPTER_PATH, adapterInterfaces), nullptr);
    });
}

// Breaks the link from the strap's side. The strap index must be one that addStrap returned, and
// the change shows in isConnected() once the loop thread has run it.
void FakeBluez::dropStrap(int strap)
{
    post([this, strap] {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& device = *m_devices.at(static_cast<size_t>(strap));
        if (device.connected) {
            setConnected(device, false);
        }
    });
}

// This setter and the next two emit no signal, so they change the state directly under the lock
// instead of posting; the following timer tick sees the new value.
void FakeBluez::setSilent(int strap, bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.at(static_cast<size_t>(strap))->silent = silent;
}

void FakeBluez::setWorn(int strap, bool worn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.at(static_cast<size_t>(strap))->config.worn = worn;
}

void FakeBluez::setPhase(int strap, Corvane::HeartRateSignal::Phase phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.at(static_cast<size_t>(strap))->heart->setPhase(phase);
}

void FakeBluez::setBattery(int strap, int level)
{
    post([this, strap, level] {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& device = *m_devices.at(static_cast<size_t>(strap));
        // The level is sent as one byte, so it should be a percentage; a negative one would wrap,
        // -1 becoming 255.
        device.config.battery = level;
        if (device.config.batteryAsDevice) {
            setProp(device.path, "org.bluez.Battery1", "Percentage", g_variant_new_byte(static_cast<guchar>(level)));
        }
        if (!device.batteryPath.empty()) {
            // Stored without a signal: the client gets the new level from its next ReadValue,
            // whereas Percentage above is announced.
            setProp(device.batteryPath, "org.bluez.GattCharacteristic1", "Value",
                    bytes({static_cast<uint8_t>(level)}), false);
        }
    });
}

// Returns a copy, so the caller can look through it while the loop thread goes on logging.
std::vector<std::string> FakeBluez::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

bool FakeBluez::isConnected(int strap) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(static_cast<size_t>(strap))->connected;
}

bool FakeBluez::isNotifying(int strap) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(static_cast<size_t>(strap))->notifying;
}

bool FakeBluez::isPaired(int strap) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(static_cast<size_t>(strap))->paired;
}

// Reads the alias from the bus property, since a client's Set lands there and not in config. The
// objects exist from start() to stop(); outside that span the lookup throws.
std::string FakeBluez::alias(int strap) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device& device = *m_devices.at(static_cast<size_t>(strap));
    auto& object = m_objects.at(device.path);
    return g_variant_get_string(object->properties["org.bluez.Device1"]["Alias"], nullptr);
}

// Includes measurements without any beat, such as those from a strap that is not worn.
int FakeBluez::measurementsSent(int strap) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.at(static_cast<size_t>(strap))->sent;
}

}  // namespace zindle::strapsim
