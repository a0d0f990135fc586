// Random identifiers and tokens of zindle-cloud, and the hex text they are written in.
#pragma once

#include <string>
#include <vector>

class CloudIds {
public:
    // `bytes` random bytes as lower-case hex: document ids, cookies, reset tokens. Hex never holds
    // "md", which keeps the program's cookie reader on the cookie names.
    static std::string randomHex(int bytes);
    // Six decimal digits for a location verification mail.
    static std::string verificationCode();

    static std::string toHex(const std::vector<unsigned char>& bytes);
    static bool fromHex(const std::string& text, std::vector<unsigned char>* out);
};
