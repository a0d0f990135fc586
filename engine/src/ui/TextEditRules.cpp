/*
 * Implements the text rules of an edit field on UTF-8 strings. The public functions other than
 * mask walk the text with forEachChar, which hands out whole characters as byte ranges, so that a
 * multi-byte letter is not cut; mask gets its count from utf8Length. Nothing is stored between
 * calls, and each function returns a new value.
 */
#include "ui/TextEditRules.h"


namespace engine::text {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Splits `text` into whole characters, calling `each(start, length)`.
template <class F>
void forEachChar(const std::string& text, F each) {
    size_t i = 0;
    while (i < text.size()) {
        size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        // A sequence cut off by the end of the text is shortened to the bytes that are left, so
        // callers stay inside the string.
        if (i + length > text.size()) length = text.size() - i;
        each(i, length);
        i += length;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Upper case of one character: ASCII and the Latin-1 letters that French and German use.
std::string upper(const std::string& ch) {
    if (ch.size() == 1) {
        // In ASCII the two cases lie 32 apart: 'a' is 97 and 'A' is 65.
        char c = ch[0];
        return std::string(1, (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    }
    if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC3) {
        // é is C3 A9 and becomes C3 89, É. The letter ß, C3 9F, lies below the range and stays as
        // it is.
        unsigned char second = static_cast<unsigned char>(ch[1]);
        // U+00E0..U+00FE map to U+00C0..U+00DE, except the division sign U+00F7.
        if (second >= 0xA0 && second <= 0xBE && second != 0xB7) {
            std::string raised = ch;
            raised[1] = static_cast<char>(second - 0x20);
            return raised;
        }
    }
    // Œ and the others outside Latin-1 are left as typed.
    if (ch == "\xC5\x93") return "\xC5\x92";
    return ch;
}

bool opensWord(const std::string& before) { return before.empty() || isSpace(before.back()); }

// True at the start of the text, after a line break, or after a full stop, exclamation or question
// mark followed by space. After "3." it is false, so a letter typed right behind a point is not
// raised.
bool opensSentence(const std::string& before) {
    size_t i = before.size();
    bool sawSpace = false;
    while (i > 0 && isSpace(before[i - 1])) {
        if (before[i - 1] == '\n') return true;
        sawSpace = true;
        --i;
    }
    if (i == 0) return true;
    char last = before[i - 1];
    return sawSpace && (last == '.' || last == '!' || last == '?');
}

}  // namespace

size_t utf8Length(const std::string& text) {
    size_t count = 0;
    forEachChar(text, [&](size_t, size_t) { ++count; });
    return count;
}

// Counts characters but cuts by bytes: two characters of "aéb" end at byte 3. A count beyond the
// end returns the whole text.
std::string utf8Prefix(const std::string& text, size_t count) {
    size_t end = 0;
    size_t seen = 0;
    forEachChar(text, [&](size_t start, size_t length) {
        if (seen++ < count) end = start + length;
    });
    return text.substr(0, end);
}

// An empty text leaves lastStart at 0 and comes back empty.
std::string utf8DropLast(const std::string& text) {
    size_t lastStart = 0;
    forEachChar(text, [&](size_t start, size_t) { lastStart = start; });
    return text.substr(0, lastStart);
}

std::string filter(const std::string& typed, Accept accept) {
    std::string kept;
    forEachChar(typed, [&](size_t start, size_t length) {
        const char c = typed[start];
        bool ok = true;
        switch (accept) {
        case Accept::Any: break;
        case Accept::SingleLine: ok = c != '\n' && c != '\r'; break;
        // The length test keeps out multi-byte characters, since the byte test sees just the first
        // byte. "1a2" comes out as "12".
        case Accept::Digits: ok = length == 1 && isDigit(c); break;
        case Accept::Phone: ok = length == 1 && (isDigit(c) || c == '+' || c == ' ' || c == '-'); break;
        case Accept::Decimal: ok = length == 1 && (isDigit(c) || c == '.'); break;
        }
        if (ok) kept.append(typed, start, length);
    });
    return kept;
}

std::string capitalise(const std::string& before, const std::string& typed, Caps caps) {
    if (caps == Caps::None) return typed;
    std::string result;
    // Grows with each character, so pasted text is judged as if typed one letter at a time: "hello
    // world" with Words becomes "Hello World".
    std::string context = before;
    forEachChar(typed, [&](size_t start, size_t length) {
        std::string ch = typed.substr(start, length);
        bool raise = caps == Caps::All || (caps == Caps::Words && opensWord(context)) ||
                     (caps == Caps::Sentences && opensSentence(context));
        if (raise) ch = upper(ch);
        result += ch;
        context += ch;
    });
    return result;
}

std::string mask(const std::string& text) {
    std::string bullets;
    const size_t count = utf8Length(text);
    // The bullet takes three bytes, so the result's byte length is not that of the text: "né" is
    // masked by two bullets, six bytes.
    for (size_t i = 0; i < count; ++i) bullets += "\xE2\x80\xA2";
    return bullets;
}

}  // namespace engine::text
