/*
 * Converts between raw bytes and Base64 text with OpenSSL's block coder, sizing each output string
 * up front and then cutting it to the length really produced.
 */
#include "content/Base64.h"

#include <openssl/evp.h>

namespace Medable {

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
    // Four characters for each started group of three bytes: 256 bytes make 86 groups, so 344
    // characters.
    std::string out(4 * ((static_cast<size_t>(length) + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(length));
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

std::string base64_decode(const std::string& text) {
    if (text.size() % 4 != 0) {
        return std::string();
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return std::string();
    }
    // The decoder counts the "=" fill as zero bytes.
    size_t fill = 0;
    // "TQ==" decodes to 3 bytes, less 2 of fill, which leaves 1.
    if (!text.empty() && text.back() == '=') ++fill;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++fill;
    out.resize(static_cast<size_t>(n) - fill);
    return out;
}

}  // namespace Medable
