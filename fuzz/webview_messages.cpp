// Fuzzes the lines between the game and its web-view helper, read as the helper's events and as
// the game's commands: any line is a message or ignored, never a crash, and a message read,
// written back and read again is the same message.
#include "platform/webview/HelperMessages.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Writes every field that same() compares, empty strings and zeros included, so a field added to
// HelperMessage belongs in both functions or its round trip goes unchecked.
std::string written(const HelperMessage& m, const char* kindKey) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto text = [&](const char* key, const std::string& value) {
        w.Key(key);
        // The explicit length keeps a value whole when it holds a NUL, where a plain C string
        // would end early.
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    w.StartObject();
    text(kindKey, m.kind);
    w.Key("tag");
    w.Int(m.tag);
    // same() compares hasId too, so a message read without an id is written without one.
    if (m.hasId) {
        w.Key("id");
        w.Int64(m.id);
    }
    text("url", m.url);
    text("message", m.message);
    text("path", m.path);
    text("name", m.name);
    text("value", m.value);
    text("host", m.host);
    text("scheme", m.scheme);
    text("script", m.script);
    // The first pair names the type, and the bare braces after it take theirs from it.
    for (const auto& [key, number] : {std::pair<const char*, int>{"x", m.x}, {"y", m.y}, {"w", m.w}, {"h", m.h}}) {
        w.Key(key);
        w.Int(number);
    }
    w.Key("parent");
    w.Uint64(m.parent);
    for (const auto& [key, on] : {std::pair<const char*, bool>{"allow", m.allow}, {"on", m.on}, {"ok", m.ok}}) {
        w.Key(key);
        w.Bool(on);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// The id is compared even when hasId is false on both sides, so its unset value must match as
// well.
bool same(const HelperMessage& a, const HelperMessage& b) {
    return a.kind == b.kind && a.tag == b.tag && a.hasId == b.hasId && a.id == b.id && a.url == b.url &&
           a.message == b.message && a.path == b.path && a.name == b.name && a.value == b.value && a.host == b.host &&
           a.scheme == b.scheme && a.script == b.script && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
           a.parent == b.parent && a.allow == b.allow && a.on == b.on && a.ok == b.ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    // Each line is tried under both keys; a refusal as "ev" still leaves the "op" reading to run.
    for (const char* kindKey : {"ev", "op"}) {
        HelperMessage message;
        if (!readHelperMessage(line, kindKey, &message)) continue;
        // A fresh object, so a field lost on the way cannot be hidden by the first reading's
        // value.
        HelperMessage again;
        if (!readHelperMessage(written(message, kindKey), kindKey, &again) || !same(message, again)) std::abort();
    }
    return 0;
}
