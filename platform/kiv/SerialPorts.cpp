/*
 * Gathers candidate serial ports from libserialport and from glob patterns, opens a port as a raw
 * termios line, and turns a failed open into a sentence for the player. One table of baud rates
 * decides both what is reported as supported and what can be opened. A failed open leaves its
 * cause in errno, which the caller must pass to the explanation before another call overwrites it.
 * Nothing is kept between calls.
 */
#include "platform/kiv/SerialPorts.h"

#include <libserialport.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace Corvane {

namespace {

// B0 stands for "not in the table": termios uses it to hang up a line, so it is never a working
// rate. A new rate needs only a case here.
speed_t speedOf(int baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

std::string text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

// The effective group is checked separately because getgroups need not include it. A failed
// getgroups returns -1, which is clamped to 0 and so reads as no further groups.
bool inGroup(gid_t group)
{
    if (getegid() == group) {
        return true;
    }
    gid_t groups[256];
    const int count = getgroups(256, groups);
    return std::find(groups, groups + std::max(count, 0), group) != groups + std::max(count, 0);
}

}  // namespace

bool SerialPorts::isSupportedBaud(int baud)
{
    return speedOf(baud) != B0;
}

std::vector<SerialPortInfo> SerialPorts::list(const std::vector<std::string>& listed)
{
    std::vector<SerialPortInfo> ports;
    // The first entry for a path wins, so a port described by libserialport keeps its USB details
    // when a pattern matches it again.
    auto add = [&ports](SerialPortInfo info) {
        const bool known = std::any_of(ports.begin(), ports.end(),
                                       [&info](const SerialPortInfo& p) { return p.path == info.path; });
        if (!known) {
            ports.push_back(std::move(info));
        }
    };

    struct sp_port** found = nullptr;
    if (sp_list_ports(&found) == SP_OK && found != nullptr) {
        for (int i = 0; found[i] != nullptr; ++i) {
            SerialPortInfo info;
            // The strings belong to the port list, so they are copied before sp_free_port_list
            // releases them.
            info.path = text(sp_get_port_name(found[i]));
            switch (sp_get_port_transport(found[i])) {
            case SP_TRANSPORT_USB:
                info.transport = "usb";
                info.usbSerial = text(sp_get_port_usb_serial(found[i]));
                info.product = text(sp_get_port_usb_product(found[i]));
                info.manufacturer = text(sp_get_port_usb_manufacturer(found[i]));
                break;
            case SP_TRANSPORT_BLUETOOTH:
                info.transport = "bluetooth";
                break;
            default:
                info.transport = "native";
                break;
            }
            add(std::move(info));
        }
        sp_free_port_list(found);
    }

    // Bound rfcomm links do not show in the list above.
    std::vector<std::string> patterns = {"/dev/rfcomm*"};
    patterns.insert(patterns.end(), listed.begin(), listed.end());
    for (size_t p = 0; p < patterns.size(); ++p) {
        // Index 0 is the built-in rfcomm pattern; with two listed entries, indices 1 and 2 come
        // from the settings.
        const bool fromSettings = p > 0;
        glob_t matches{};
        if (::glob(patterns[p].c_str(), 0, nullptr, &matches) == 0) {
            for (size_t i = 0; i < matches.gl_pathc; ++i) {
                SerialPortInfo info;
                info.path = matches.gl_pathv[i];
                info.transport = fromSettings ? "listed" : "bluetooth";
                add(std::move(info));
            }
        } else if (fromSettings && patterns[p].find_first_of("*?[") == std::string::npos) {
            // A plain path that is not there now is still a port to look at (and to explain).
            SerialPortInfo info;
            info.path = patterns[p];
            info.transport = "listed";
            add(std::move(info));
        }
        globfree(&matches);
    }
    return ports;
}

int SerialPorts::open(const std::string& path, int baud)
{
    const speed_t speed = speedOf(baud);
    if (speed == B0) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        // close may change errno, so the cause is saved around it; a regular file ends up here
        // with ENOTTY.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables receiving. With CRTSCTS left on, a
    // board that does not drive CTS could hold up our writes.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    // With both at 0, a read does not wait for bytes to arrive.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // One reader per port: a second program would steal half the lines.
    ::ioctl(fd, TIOCEXCL);
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

std::string SerialPorts::explainOpenFailure(const std::string& path, int error)
{
    if (error == EACCES || error == EPERM) {
        struct stat info {};
        // Group advice is given only when membership is what is lacking; otherwise the plain
        // refusal below is used. A group without a name is shown by its number.
        if (::stat(path.c_str(), &info) == 0 && !inGroup(info.st_gid)) {
            const struct group* owner = ::getgrgid(info.st_gid);
            const std::string name = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
            return "you may not open " + path + ": it belongs to the group \"" + name +
                   "\", which you are not in; run  sudo usermod -aG " + name +
                   " $USER  and log out and in again";
        }
        return "you may not open " + path + " (permission denied)";
    }
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return path + " is not there (unplugged?)";
    }
    if (error == EBUSY) {
        return path + " is in use by another program";
    }
    if (error == EINVAL) {
        return path + " does not take the baud rate asked for";
    }
    if (error == ENOTTY) {
        return path + " is not a serial port";
    }
    return path + " cannot be opened: " + std::strerror(error);
}

}  // namespace Corvane
