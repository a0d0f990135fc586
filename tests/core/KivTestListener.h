/*
 * Turns listener callbacks into text that tests can compare. Each callback passes a fixed name,
 * the result and, where it has one, the id to heard(), which joins them with spaces; write() then
 * runs the hook, appends to events and, if a shared vector is set, adds a tagged copy there.
 * Nothing here clears events, so lines pile up in the order they are stored.
 */
#pragma once

// A listener that writes every event it hears as one line ("connect 3 0"), optionally running a
// hook first, so tests compare whole sequences.

#include "core/IKivInterfaceListener.h"

#include <functional>
#include <string>
#include <vector>

class KivTestListener : public IKivInterfaceListener {
public:
    explicit KivTestListener(std::string tag = "") : m_tag(std::move(tag)) {}
    virtual ~KivTestListener() = default;

    std::vector<std::string> events;
    // Not owned: the vector must outlive the last event. A listener tagged "a" adds "a:connect 3
    // 0" here and plain "connect 3 0" to its own events.
    std::vector<std::string>* shared = nullptr;  // also written here, to check order across listeners
    std::function<void(const std::string&)> hook;
    // The output the latest output event carried (valid only while that event is told).
    const AnalyzerOutput* lastOutput = nullptr;

    void onKivDiscoveryReady(KivResult r) override { heard("discoveryReady", r); }
    void onKivDiscovered(KivResult r) override { heard("discovered", r); }
    void onKivDiscoveryComplete(KivResult r) override { heard("discoveryComplete", r); }
    void onKivConnect(int id, KivResult r) override { heard("connect", id, r); }
    void onKivDisconnect(int id, KivResult r) override { heard("disconnect", id, r); }
    void onKivAnalyzerOutputAvailable(int id, KivResult r, const AnalyzerOutput* output) override
    {
        // Set before heard() so that the hook can already read the output.
        lastOutput = output;
        heard("output", id, r);
    }
    void onKivNameAvailable(int id, KivResult r) override { heard("name", id, r); }
    void onKivSetNameComplete(int id, KivResult r) override { heard("setName", id, r); }
    void onKivBatteryLevelAvailable(int id, KivResult r) override { heard("battery", id, r); }
    void onKivBatteryEventAvailable(int id, KivResult r) override { heard("batteryEvent", id, r); }
    void onKivVersionAvailable(int id, KivResult r) override { heard("version", id, r); }
    void onKivActivationChanged(int id, KivResult r) override { heard("activation", id, r); }
    void onKivStreamingChanged(int id, KivResult r) override { heard("streaming", id, r); }
    void onKivPingResponse(int id, KivResult r) override { heard("ping", id, r); }
    void onKivSystemResumed(KivResult r) override { heard("resumed", r); }

private:
    void heard(const std::string& name, KivResult r) { write(name + " " + std::to_string(r)); }
    void heard(const std::string& name, int id, KivResult r)
    {
        write(name + " " + std::to_string(id) + " " + std::to_string(r));
    }
    void write(const std::string& line)
    {
        // The hook runs before the line is stored, so it does not yet find it in events, and an
        // event it triggers on this listener is recorded first.
        if (hook) {
            hook(line);
        }
        events.push_back(line);
        if (shared != nullptr) {
            shared->push_back(m_tag + ":" + line);
        }
    }

    std::string m_tag;
};
