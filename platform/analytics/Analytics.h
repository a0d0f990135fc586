// The analytics sink: the session's start and end and one event per scene, kept on this machine.
//
//   Corvane::Analytics::getInstance().startSession();
//   Corvane::Analytics::getInstance().logEvent("MainMenu Scene");
//   Corvane::Analytics::getInstance().endSession();
#pragma once

#include <string>

namespace Corvane {

// Appends one JSON object per line to "analytics.jsonl" in the writable directory:
//   {"time":1700000000000,"type":"sessionStart"}
//   {"time":1700000000500,"type":"event","name":"MainMenu Scene"}
//   {"time":1700000090000,"type":"sessionEnd"}
// Events outside a session are dropped, as the analytics service would drop them. Main thread only.
class Analytics {
public:
    static constexpr const char* kFileName = "analytics.jsonl";

    static Analytics& getInstance();

    // Takes the writable directory as it is now; a session already running goes on.
    void startSession();
    void endSession();
    void logEvent(const std::string& name);

    bool isSessionActive() const { return m_active; }
    // The file of the running (or last) session; "" before the first.
    const std::string& filePath() const { return m_path; }

private:
    Analytics() = default;

    void append(const char* type, const std::string* name);

    bool m_active = false;
    std::string m_path;
};

}  // namespace Corvane
