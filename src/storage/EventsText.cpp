#include "storage/EventsText.h"

#include <climits>

namespace Medable {

namespace {

// The most events a text may announce: far beyond any session, small enough to refuse before
// anything is reserved.
constexpr long kMaxEvents = 1000000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits at `pos` into a non-negative int; false on overflow or none.
bool readNumber(const std::string& text, size_t* pos, int* out) {
    size_t start = *pos;
    long long value = 0;
    while (*pos < text.size() && isDigit(text[*pos])) {
        value = value * 10 + (text[*pos] - '0');
        if (value > INT_MAX) {
            return false;
        }
        ++*pos;
    }
    *out = static_cast<int>(value);
    return *pos > start;
}

}  // namespace

std::string EventsText::encode(const std::vector<KivSession::KivEvent>& events) {
    std::string text = std::to_string(events.size()) + ",";
    for (const auto& e : events) {
        text += std::to_string(e.eventNum);
    }
    text += ",";
    for (const auto& e : events) {
        text += std::to_string(e.timestamp);
        text += ",";
    }
    return text;
}

std::vector<KivSession::KivEvent> EventsText::decode(const std::string& text) {
    std::vector<KivSession::KivEvent> none;
    size_t pos = 0;
    int count = 0;
    if (!readNumber(text, &pos, &count) || pos >= text.size() || text[pos] != ',') {
        return none;
    }
    ++pos;
    // Each event needs one digit and at least two characters of timestamp: a count the text
    // cannot hold is refused before anything is reserved.
    if (count > kMaxEvents || static_cast<size_t>(count) * 3 > text.size() - pos) {
        return none;
    }
    std::vector<KivSession::KivEvent> events(static_cast<size_t>(count));
    for (auto& e : events) {
        if (!isDigit(text[pos])) {
            return none;
        }
        e.eventNum = text[pos++] - '0';
    }
    if (pos >= text.size() || text[pos] != ',') {
        return none;
    }
    ++pos;
    for (auto& e : events) {
        if (!readNumber(text, &pos, &e.timestamp) || pos >= text.size() || text[pos] != ',') {
            return none;
        }
        ++pos;
    }
    return events;
}

}  // namespace Medable
