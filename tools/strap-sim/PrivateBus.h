#pragma once

#include <string>
#include <sys/types.h>

namespace zindle::strapsim {

// A D-Bus of our own: a dbus-daemon started for this process and stopped with it, so that a
// stand-in BlueZ never meets the machine's real one.
//
//   PrivateBus bus;
//   if (bus.start(error)) { connectTo(bus.address()); }
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    bool start(std::string& error);
    void stop();
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

}  // namespace zindle::strapsim
