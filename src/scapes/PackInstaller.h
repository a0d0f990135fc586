// PackInstaller: installs a downloaded Zidederirur pack from its zip into the writable directory.
//
//   if (!PackInstaller::uncompressFile("Zidederirurs/" + id + ".zip")) reportFailure(id);
#pragma once

#include <string>

class PackInstaller {
public:
    // Installs the downloaded pack at writable directory + `zipPath` into "Zidederirurs/" and
    // deletes the zip. False when the archive cannot be read, an entry would leave the pack's own
    // folder, or any file fails to be written whole; what was extracted stays for the clean-up.
    static bool uncompressFile(const std::string& zipPath);
};
