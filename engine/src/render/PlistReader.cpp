/*
 * Turns the text of an XML property list into a tree of PlistValue nodes and reads those nodes
 * back with tolerant conversions. PlistReader::parse runs a Parser over the text: one cursor,
 * m_pos, moves forward while readTag, readText and skipMisc consume markup and parseValue calls
 * itself for nested containers. The first failure is kept with its byte position and ends the
 * parse, so a caller gets a whole tree or nothing. The two static helpers at the end stand apart
 * from the cursor: one decodes base64 for data elements, the other reads brace-wrapped number
 * lists.
 */
#include <engine/render/PlistReader.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace engine {

// Entries are searched one by one in stored order, so the first of two equal keys wins. Any type
// but a dictionary gives null, which lets the …At lookups be called on any value. The pointer
// leads into this value and must not outlive it.
const PlistValue* PlistValue::find(std::string_view key) const {
    if (type != Type::Dictionary) return nullptr;
    for (const auto& [name, value] : dictionary)
        if (name == key) return &value;
    return nullptr;
}

// Strings convert by their leading number, so "12px" gives 12 and "px" the fallback. Dates, data
// and containers give the fallback too.
double PlistValue::asNumber(double fallback) const {
    switch (type) {
    case Type::Integer:
    case Type::Real: return number;
    case Type::Boolean: return boolean ? 1.0 : 0.0;
    case Type::String: {
        const char* begin = text.c_str();
        char* end = nullptr;
        double value = std::strtod(begin, &end);
        // strtod leaves end at begin when it read no number at all; a genuine 0 moves end and so
        // is told apart from a failure.
        return end == begin ? fallback : value;
    }
    default: return fallback;
    }
}

// Only the six exact spellings below count for a string; "True" or "yes" gives the fallback. A
// number is true when it is not zero.
bool PlistValue::asBool(bool fallback) const {
    switch (type) {
    case Type::Boolean: return boolean;
    case Type::Integer:
    case Type::Real: return number != 0.0;
    case Type::String:
        if (text == "true" || text == "YES" || text == "1") return true;
        if (text == "false" || text == "NO" || text == "0") return false;
        return fallback;
    default: return fallback;
    }
}

// Data comes back as its decoded bytes, not as base64, and may hold zero bytes. A container gives
// an empty string.
std::string PlistValue::asString() const {
    switch (type) {
    case Type::String:
    case Type::Date:
    case Type::Data: return text;
    case Type::Boolean: return boolean ? "true" : "false";
    case Type::Integer:
    case Type::Real: {
        char buffer[64];
        // Seventeen significant digits are enough to read the same double back, and whole values
        // stay short: 3 prints as "3", while 0.1 prints as "0.10000000000000001".
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        return buffer;
    }
    default: return {};
    }
}

// The fallback serves twice: for a missing key, and inside asNumber for a value that does not
// convert.
double PlistValue::numberAt(std::string_view key, double fallback) const {
    const PlistValue* value = find(key);
    return value ? value->asNumber(fallback) : fallback;
}

bool PlistValue::boolAt(std::string_view key, bool fallback) const {
    const PlistValue* value = find(key);
    return value ? value->asBool(fallback) : fallback;
}

// Here the fallback covers only a missing key. A key that holds a dictionary or an array gives an
// empty string, since asString takes no fallback.
std::string PlistValue::stringAt(std::string_view key, const std::string& fallback) const {
    const PlistValue* value = find(key);
    return value ? value->asString() : fallback;
}

namespace {

// A cursor over the document; every failure records the first reason and stops the parse.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Accepts a <plist> wrapper around one value, or a bare value as the root element. The wrapper
    // is not a nesting level: its value starts at depth 0 as a bare root does.
    std::optional<PlistValue> document() {
        skipMisc();
        Tag tag;
        if (!readTag(tag)) return fail("no element found");
        if (tag.name == "plist") {
            if (tag.selfClosing) return fail("empty <plist>");
            skipMisc();
            Tag inner;
            if (!readTag(inner)) return fail("<plist> holds no value");
            // parseValue has already recorded its reason when it fails, so the empty result is
            // passed up without another fail().
            auto value = parseValue(inner, 0);
            if (!value) return std::nullopt;
            skipMisc();
            Tag close;
            // The next tag after the value has to be </plist>, so a second value inside the
            // wrapper fails here.
            if (!readTag(close) || !close.closing || close.name != "plist")
                return fail("<plist> is not closed after its value");
            return value;
        }
        return parseValue(tag, 0);
    }

    // Meaningful only after a failed parse; until then the reason is empty and the position 0.
    std::string error() const {
        return m_error + " (at byte " + std::to_string(m_errorAt) + ")";
    }

private:
    // The name is a view into the document text, not a copy, so a Tag is valid only while that
    // text is.
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool selfClosing = false;
    };

    // Returning nullopt lets callers write "return fail(...)" from any function that yields an
    // optional. The position is where the cursor stood at the time, often just past the offending
    // tag because readTag has already consumed it.
    std::nullopt_t fail(const char* reason) {
        if (m_error.empty()) {
            m_error = reason;
            m_errorAt = m_pos;
        }
        return std::nullopt;
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // substr throws when its start lies past the end, so this relies on m_pos never exceeding
    // m_text.size(). The skipping code keeps to that by stopping at the size when a terminator is
    // missing.
    bool startsWith(std::string_view prefix) const {
        return m_text.substr(m_pos, prefix.size()) == prefix;
    }

    void skipSpace() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }

    // Whitespace, comments, the XML declaration, processing instructions and the doctype.
    void skipMisc() {
        // Loops because these items may follow one another in any order. "<!--" has to be tested
        // before "<!", or a comment holding a '>' would end too early.
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                size_t end = m_text.find("-->", m_pos + 4);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 3;
            } else if (startsWith("<?")) {
                size_t end = m_text.find("?>", m_pos + 2);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
            } else if (startsWith("<!")) {
                size_t end = m_text.find('>', m_pos + 2);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // Reads "<name attr...>", "</name>" or "<name/>"; attributes are skipped.
    bool readTag(Tag& tag) {
        // A false result without movement means the cursor is at the end, at stray text or at a
        // tag without '>'. An empty name also gives false, but the cursor is then past the tag.
        if (atEnd() || m_text[m_pos] != '<') return false;
        size_t end = m_text.find('>', m_pos);
        if (end == std::string_view::npos) return false;
        std::string_view body = m_text.substr(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
        tag = Tag{};
        if (!body.empty() && body.front() == '/') {
            tag.closing = true;
            body.remove_prefix(1);
        }
        if (!body.empty() && body.back() == '/') {
            tag.selfClosing = true;
            body.remove_suffix(1);
        }
        // The name ends at the first space, so <plist version="1.0"> yields "plist" and the rest
        // of the body is dropped.
        size_t nameEnd = 0;
        while (nameEnd < body.size() && !std::isspace(static_cast<unsigned char>(body[nameEnd])))
            ++nameEnd;
        tag.name = body.substr(0, nameEnd);
        return !tag.name.empty();
    }

    // Character data up to the next '<', with entities decoded; CDATA sections are taken as is.
    bool readText(std::string& out) {
        out.clear();
        for (;;) {
            // CDATA and comments also begin with '<', so both are tested before the plain '<' that
            // ends the text. Reading goes on after them: "ab<!--x-->cd" gives "abcd".
            if (startsWith("<![CDATA[")) {
                size_t end = m_text.find("]]>", m_pos + 9);
                if (end == std::string_view::npos) return false;
                out.append(m_text.substr(m_pos + 9, end - m_pos - 9));
                m_pos = end + 3;
                continue;
            }
            if (startsWith("<!--")) {
                size_t end = m_text.find("-->", m_pos + 4);
                if (end == std::string_view::npos) return false;
                m_pos = end + 3;
                continue;
            }
            if (atEnd()) return false;
            char c = m_text[m_pos];
            // The '<' is left unread, because readTag expects to start on it.
            if (c == '<') return true;
            if (c != '&') {
                out.push_back(c);
                ++m_pos;
                continue;
            }
            size_t semi = m_text.find(';', m_pos);
            // The limit keeps a lone '&' from pairing with a ';' far down the document. It leaves
            // room for names of up to 11 characters, more than "#x10FFFF" needs.
            if (semi == std::string_view::npos || semi - m_pos > 12) return false;
            std::string_view entity = m_text.substr(m_pos + 1, semi - m_pos - 1);
            m_pos = semi + 1;
            if (entity == "lt") out.push_back('<');
            else if (entity == "gt") out.push_back('>');
            else if (entity == "amp") out.push_back('&');
            else if (entity == "quot") out.push_back('"');
            else if (entity == "apos") out.push_back('\'');
            else if (entity.size() > 1 && entity[0] == '#') {
                bool hex = entity[1] == 'x' || entity[1] == 'X';
                std::string_view digits = entity.substr(hex ? 2 : 1);
                unsigned long code = 0;
                auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                                 hex ? 16 : 10);
                // Every digit must be used, so "&#12z;" fails. Zero, surrogate halves and codes
                // above 0x10FFFF are refused, which keeps the code within what appendUtf8 can
                // encode.
                if (ec != std::errc{} || ptr != digits.data() + digits.size() || code == 0 ||
                    code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                appendUtf8(out, static_cast<uint32_t>(code));
            } else {
                return false;
            }
        }
    }

    // Writes one to four bytes: a lead byte that tells the length, then six bits in each following
    // byte. For 0xE9 the lead is 0xC0 | 3 = 0xC3 and the second byte 0x80 | 0x29 = 0xA9. The
    // caller has already checked the range.
    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // The text of a leaf element, through its closing tag.
    bool leafText(const Tag& open, std::string& out) {
        // A self-closing element has no closing tag to read, so looking for one would swallow its
        // neighbour's tag. <string/> is thus an empty string.
        if (open.selfClosing) {
            out.clear();
            return true;
        }
        if (!readText(out)) return false;
        Tag close;
        return readTag(close) && close.closing && close.name == open.name;
    }

    // Expects the opening tag to have been consumed and returns with the cursor just past the
    // matching closing tag. Containers recurse with depth + 1 for each child; anything else is a
    // leaf.
    std::optional<PlistValue> parseValue(const Tag& tag, int depth) {
        // Recursion uses the call stack, so the depth is bounded before any child is read. The
        // root is depth 0, and a value at exactly kMaxDepth is still accepted.
        if (depth > PlistReader::kMaxDepth) return fail("nesting too deep");
        if (tag.closing) return fail("unexpected closing tag");
        PlistValue value;
        std::string text;
        if (tag.name == "dict") {
            value.type = PlistValue::Type::Dictionary;
            if (tag.selfClosing) return value;
            for (;;) {
                skipMisc();
                Tag key;
                if (!readTag(key)) return fail("unterminated <dict>");
                if (key.closing) {
                    if (key.name != "dict") return fail("mismatched closing tag in <dict>");
                    return value;
                }
                if (key.name != "key") return fail("<dict> entry without <key>");
                std::string name;
                if (!leafText(key, name)) return fail("malformed <key>");
                skipMisc();
                Tag member;
                if (!readTag(member)) return fail("<key> without a value");
                auto child = parseValue(member, depth + 1);
                if (!child) return std::nullopt;
                // Duplicate keys are both stored, in document order; find() then returns the
                // first.
                value.dictionary.push_back({std::move(name), std::move(*child)});
            }
        }
        if (tag.name == "array") {
            value.type = PlistValue::Type::Array;
            if (tag.selfClosing) return value;
            for (;;) {
                skipMisc();
                Tag item;
                if (!readTag(item)) return fail("unterminated <array>");
                if (item.closing) {
                    if (item.name != "array") return fail("mismatched closing tag in <array>");
                    return value;
                }
                auto child = parseValue(item, depth + 1);
                if (!child) return std::nullopt;
                value.array.push_back(std::move(*child));
            }
        }
        if (tag.name == "true" || tag.name == "false") {
            value.type = PlistValue::Type::Boolean;
            value.boolean = tag.name == "true";
            // The long form <true></true> is accepted as well; whatever text it holds is read and
            // dropped.
            if (!tag.selfClosing && !leafText(tag, text)) return fail("malformed boolean");
            return value;
        }
        // Comes before the name is checked, so an unknown element with plain text inside reports
        // "unknown element", while one with child elements fails here.
        if (!leafText(tag, text)) return fail("malformed or unclosed leaf element");
        if (tag.name == "string") {
            value.type = PlistValue::Type::String;
            value.text = std::move(text);
        } else if (tag.name == "date") {
            value.type = PlistValue::Type::Date;
            value.text = std::move(text);
        } else if (tag.name == "integer" || tag.name == "real") {
            value.type = tag.name == "integer" ? PlistValue::Type::Integer : PlistValue::Type::Real;
            // Only numbers are trimmed; strings and dates keep their surrounding whitespace.
            std::string_view digits = trim(text);
            if (digits.empty()) return fail("empty number");
            std::string copy(digits);
            char* end = nullptr;
            value.number = std::strtod(copy.c_str(), &end);
            // The whole trimmed text has to be a number. "12px" fails the document here, though
            // asNumber would take 12 from a string that says the same.
            if (end != copy.c_str() + copy.size()) return fail("not a number");
        } else if (tag.name == "data") {
            value.type = PlistValue::Type::Data;
            // On success value.text holds raw bytes; decodeBase64 skips the line breaks and
            // indentation usual in such elements.
            if (!PlistReader::decodeBase64(text, value.text)) return fail("bad base64 in <data>");
        } else {
            return fail("unknown element");
        }
        return value;
    }

    static std::string_view trim(std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
    size_t m_errorAt = 0;
};

}  // namespace

// The tree owns its strings, so the text may go once this returns. The error string is written
// only on failure and may be null.
std::optional<PlistValue> PlistReader::parse(std::string_view text, std::string* error) {
    Parser parser(text);
    auto value = parser.document();
    if (!value && error) *error = parser.error();
    return value;
}

// Whitespace may stand anywhere, but after the first '=' only more '=' or whitespace may follow.
// The output is cleared first, and on failure holds the bytes decoded so far.
bool PlistReader::decodeBase64(std::string_view in, std::string& out) {
    out.clear();
    uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (char c : in) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding) return false;
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return false;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // Each character adds six bits, and the top eight are taken as soon as they are there. For
        // "TWFu", T (19) and W (22) make 1238 in 12 bits; 1238 >> 4 is 77, 'M', and four bits wait
        // for the next character. Older bits left in the buffer are masked off.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

// Reads exactly count numbers written inside braces, nested in any way: "{{1,2},{3,4}}" fills
// four. The array must have room for count floats, and after a failure may already hold some of
// them.
bool PlistReader::parseNumbers(std::string_view text, float* out, int count) {
    int found = 0;
    int depth = 0;
    bool sawBrace = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '{') {
            ++depth;
            sawBrace = true;
            ++i;
        } else if (c == '}') {
            // A closing brace before its opening one fails at once, even if the totals would
            // balance later.
            if (--depth < 0) return false;
            ++i;
        } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            // Refuses a number outside the braces, and one too many before it could be written
            // past the end of out.
            if (depth == 0 || found == count) return false;
            std::string number;
            while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != '{' &&
                   !std::isspace(static_cast<unsigned char>(text[i])))
                number.push_back(text[i++]);
            char* end = nullptr;
            float v = std::strtof(number.c_str(), &end);
            if (end != number.c_str() + number.size()) return false;
            out[found++] = v;
        }
    }
    // The brace test matters when count is 0: without it an empty text would pass.
    return sawBrace && depth == 0 && found == count;
}

}  // namespace engine
