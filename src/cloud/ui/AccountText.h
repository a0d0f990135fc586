// AccountText: the small text checks the account screens share.
//
//   std::string email = Medable::AccountText::trim("  ann@example.org ");
//   bool longEnough = Medable::AccountText::characterCount(password) > 3;
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace Medable::AccountText {

// Without leading and trailing white space of the C locale (bytes read as unsigned).
inline std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Characters of UTF-8 text, not bytes.
inline size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace Medable::AccountText
