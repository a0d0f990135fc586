/*
 * Draws random bytes from OpenSSL and converts bytes to and from hex text.
 */
#include "CloudIds.h"

#include <openssl/rand.h>

#include <cstdint>

// The text is twice as long as the byte count.
std::string CloudIds::randomHex(int bytes) {
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    RAND_bytes(raw.data(), bytes);
    return toHex(raw);
}

std::string CloudIds::verificationCode() {
    uint32_t value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    std::string code = std::to_string(value % 1000000u);
    // Restores leading zeros lost in the number: 42 becomes "000042". The remainder has at most
    // six digits, so the padding length cannot go negative.
    return std::string(6 - code.size(), '0') + code;
}

std::string CloudIds::toHex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Accepts both letter cases; "a3" gives 10 * 16 + 3 = 163. An odd length leaves *out untouched,
// but a bad digit leaves the bytes decoded before it.
bool CloudIds::fromHex(const std::string& text, std::vector<unsigned char>* out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}
