#pragma once

#include <string>
#include <vector>

namespace Corvane {

// One serial port the machine has.
struct SerialPortInfo {
    std::string path;
    // "usb" (CDC-ACM boards, USB-serial adapters), "bluetooth" (rfcomm links), "native" (the
    // machine's own UARTs) or "listed" (a path from the settings).
    std::string transport;
    std::string usbSerial;  // the USB serial number, when the port has one
    std::string product;    // the USB product text
    std::string manufacturer;
};

// The machine's serial ports: listing them (libserialport, for the USB descriptions) and opening
// one. Ports are opened with plain termios, which also takes the pseudo-terminals and rfcomm links
// that libserialport cannot describe. Tests put a double here to see a port refuse its open.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;

    // The system's USB, Bluetooth and native serial ports, then `listed` (paths or glob patterns
    // such as "/dev/rfcomm*"; a pattern matching nothing adds nothing). Each path once.
    virtual std::vector<SerialPortInfo> list(const std::vector<std::string>& listed);

    // Opens the port raw, 8 data bits, no parity, one stop bit, at `baud`, non-blocking and for us
    // alone. The descriptor, or -1 with errno set.
    virtual int open(const std::string& path, int baud);

    // Why `path` could not be opened (errno `error`), in words for the player: a port of a group
    // the player is not in names the group and the command that adds the player to it.
    static std::string explainOpenFailure(const std::string& path, int error);

    // Whether termios knows this rate.
    static bool isSupportedBaud(int baud);
};

}  // namespace Corvane
