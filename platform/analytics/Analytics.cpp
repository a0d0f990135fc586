/*
 * Keeps a session flag and a file path in one shared object. Starting a session sets both, and
 * events pass only while the flag is up. Every record goes through append, which opens and closes
 * the file itself, so no handle outlives a call.
 */
#include "platform/analytics/Analytics.h"

#include <engine/base/Clock.h>
#include <engine/base/FileUtils.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace Corvane {

Analytics& Analytics::getInstance() {
    static Analytics instance;
    return instance;
}

void Analytics::startSession() {
    if (m_active) {
        return;
    }
    m_path = engine::FileUtils::getInstance().getWritablePath() + kFileName;
    m_active = true;
    append("sessionStart", nullptr);
}

void Analytics::endSession() {
    if (!m_active) {
        return;
    }
    append("sessionEnd", nullptr);
    m_active = false;
}

void Analytics::logEvent(const std::string& name) {
    if (m_active) {
        append("event", &name);
    }
}

// Tests no flag itself, so callers check m_active first; a null name leaves the key out.
void Analytics::append(const char* type, const std::string* name) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("time");
    writer.Int64(engine::Clock::nowMs());
    writer.Key("type");
    writer.String(type);
    if (name) {
        writer.Key("name");
        writer.String(name->c_str(), static_cast<rapidjson::SizeType>(name->size()));
    }
    writer.EndObject();
    // One write of a whole line in append mode, so lines of two runs never interleave mid-line.
    std::string line(buffer.GetString(), buffer.GetSize());
    // The writer escapes newlines inside strings, so this is the only one in the record.
    line += '\n';
    if (FILE* file = std::fopen(m_path.c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

}  // namespace Corvane
