/*
 * Checks e-mail addresses and changes case or removes spaces one byte at a time, without locale
 * functions. The address check walks the text once with a single index, first through the local
 * part, then through the domain, and returns false at the first broken rule. The other functions
 * return a changed copy.
 */
#include "cloud/TextChecks.h"

#include <cstring>

namespace Medable {

namespace {

// Printable ASCII other than space, outside the specials of an address.
bool isAtomChar(unsigned char c) {
    // The dot passes as an atom character, so callers handle dots themselves; bytes of 127 and
    // above, and so non-ASCII UTF-8 letters, fail.
    return c > ' ' && c < 127 && std::strchr("()<>@,;:\\\"[]", c) == nullptr;
}

}  // namespace

bool TextChecks::isValidEmail(const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    bool afterQuoted = false;
    // The local part, up to the first at-sign outside quotes.
    while (i < n && text[i] != '@') {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            if (!(i == 0 || text[i - 1] == '.' || afterQuoted)) {
                return false;
            }
            ++i;
            while (i < n && text[i] != '"') {
                // A backslash takes the next character with it, so in "a\"b"@x.org the second
                // quote does not end the quoted part.
                if (text[i] == '\\') {
                    ++i;
                    if (i >= n) return false;
                }
                unsigned char q = static_cast<unsigned char>(text[i]);
                if (q < ' ' || q >= 127) return false;
                ++i;
            }
            if (i >= n) return false;  // no closing quote
            ++i;
            if (i >= n || (text[i] != '@' && text[i] != '.')) return false;
            afterQuoted = true;
            continue;
        }
        if (!isAtomChar(c)) return false;
        afterQuoted = false;
        ++i;
    }
    // Refuses an empty local part, a missing at-sign and a dot right before the at-sign.
    if (i == 0 || i >= n || text[i - 1] == '.') {
        return false;
    }
    // The domain.
    const size_t domain = ++i;
    if (domain >= n || text[domain] == '.' || text.back() == '.') {
        return false;
    }
    int dots = 0;
    for (; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            if (text[i - 1] == '.') return false;
            ++dots;
        } else if (!isAtomChar(c)) {
            return false;
        }
    }
    return dots >= 1;
}

std::string TextChecks::lowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string TextChecks::firstUpperCase(const std::string& text) {
    std::string out = text;
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

// Removes only the space character; tabs and line breaks stay.
std::string TextChecks::withoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace Medable
