// AppUtils: the program's shared static helpers. Each group below is implemented by the subsystem that
// owns it, in that subsystem's own folder; add declarations only inside your own group.
#pragma once

#include <string>
#include <vector>

class JsonObject;

class AppUtils {
public:
    // --- Level files and packs (implemented in scapes/) -------------------------------------------
    // BEGIN scapes
    // Installs the downloaded pack at writable directory + `zipPath` into "Zidederirurs/" and
    // deletes the zip. False when the archive cannot be read, an entry would leave the pack's own
    // folder, or any file fails to be written whole; what was extracted stays for the clean-up.
    static bool uncompressFile(const std::string& zipPath);
    // END scapes

    // --- Settings store and session database helpers (implemented in storage/) ------------------
    // BEGIN storage

    // END storage

    // --- Downloads and catalogue (implemented in content/) -----------------------------------------
    // BEGIN content

    // END content

    // --- Widget builders and layout helpers (implemented in shell/) --------------------------------
    // BEGIN shell

    // END shell
};
