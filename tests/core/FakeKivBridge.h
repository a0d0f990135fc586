/*
 * Answers the facade's bridge calls from plain fields that a test sets, and logs what was asked.
 * Apart from registerNatives, the overridden methods first go through called(), which adds to the
 * log and throws if the test chose that method to fail; only then is the answer given. A test
 * installs the factory before the facade is created, fetches the bridge through current(), and
 * raises events through the callbacks that registerNatives stored. The answers and the log die
 * with the bridge, while current() and duringInitialize() are static and carry over from one
 * bridge to the next.
 */
#pragma once

// A bridge whose every answer the test sets, recording the calls it receives; the test raises
// the bridge's callbacks itself through `natives`.

#include "core/KivSdk.h"
#include "platform/kiv/KivBridge.h"
#include "platform/kiv/KivException.h"

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FakeKivBridge : public Corvane::KivBridge {
public:
    // The bridge the facade made most recently (the facade owns it).
    static FakeKivBridge*& current()
    {
        // A static inside an inline member function is one object for the whole program, so test
        // files that include this header see the same pointer.
        static FakeKivBridge* bridge = nullptr;
        return bridge;
    }

    // Makes the facade create fake bridges from now on.
    static void install()
    {
        Corvane::KivSdk::setBridgeFactory([] {
            auto bridge = std::make_unique<FakeKivBridge>();
            // The raw pointer is taken before ownership moves out with the return; moving a
            // unique_ptr leaves the object where it is.
            current() = bridge.get();
            return bridge;
        });
    }

    ~FakeKivBridge() override
    {
        // A newer bridge may already have taken the place, and its pointer must survive the end of
        // an older one.
        if (current() == this) {
            current() = nullptr;
        }
    }

    // The named method throws `error` from now on.
    void failWith(const std::string& method, std::exception_ptr error) { throws[method] = error; }

    std::vector<std::string> callLog()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    Corvane::KivNativeCallbacks natives;
    // Keyed by the bare method name. An entry stays in force until the test erases it, so a test
    // that goes on to normal answers clears the map.
    std::map<std::string, std::exception_ptr> throws;
    bool boolAnswer = true;
    int intAnswer = 2;
    int idAnswer = 7;
    std::optional<std::string> textAnswer = std::string("Kiv Blue");
    std::vector<double> output = {1.0};
    // Makes the output read answer -1, which differs from an empty `output`, whose read answers 0.
    bool noOutput = false;

    // Not logged, so the log of a newly started bridge begins with initializeKivManager.
    void registerNatives(const Corvane::KivNativeCallbacks& callbacks) override { natives = callbacks; }

    // Run inside initializeKivManager, for a bridge that reports its state while it starts.
    static std::function<void(const Corvane::KivNativeCallbacks&)>& duringInitialize()
    {
        static std::function<void(const Corvane::KivNativeCallbacks&)> hook;
        return hook;
    }

    void initializeKivManager(void*) override
    {
        // Logged before the hook runs. The hook is given `natives`, so the callbacks must have
        // been registered before this call.
        called("initializeKivManager");
        if (duringInitialize()) {
            duringInitialize()(natives);
        }
    }
    void discoverKivs() override { called("discoverKivs"); }
    void cancelDiscovery() override { called("cancelDiscovery"); }
    // The comma runs called() first, so a chosen failure is thrown before the answer is looked at.
    bool isDiscovering() override { return called("isDiscovering"), boolAnswer; }
    bool isBluetoothActive() override { return called("isBluetoothActive"), boolAnswer; }
    std::optional<std::string> getAllowedNameChars() override { return called("getAllowedNameChars"), textAnswer; }
    int getNumDiscoveredKivs() override { return called("getNumDiscoveredKivs"), intAnswer; }
    std::optional<std::string> getNameFromDiscoveredKiv(int) override
    {
        return called("getNameFromDiscoveredKiv"), textAnswer;
    }
    int getKivIDFromDiscoveredKiv(int) override { return called("getKivIDFromDiscoveredKiv"), idAnswer; }
    int getNumRegisteredKivs() override { return called("getNumRegisteredKivs"), intAnswer; }
    std::optional<std::string> getNameFromRegisteredKiv(int) override
    {
        return called("getNameFromRegisteredKiv"), textAnswer;
    }
    int getKivIDFromRegisteredKiv(int) override { return called("getKivIDFromRegisteredKiv"), idAnswer; }
    void registerKiv(int) override { called("registerKiv"); }
    void unregisterKiv(int) override { called("unregisterKiv"); }
    bool connectToKiv(int) override { return called("connectToKiv"), boolAnswer; }
    void disconnectFromKiv(int) override { called("disconnectFromKiv"); }
    bool isConnected(int) override { return called("isConnected"), boolAnswer; }
    bool setName(int, const std::string& name) override
    {
        // The argument becomes part of the log entry, as in "setName Calm".
        called("setName " + name);
        return boolAnswer;
    }
    bool requestName(int) override { return called("requestName"), boolAnswer; }
    bool requestVersion(int) override { return called("requestVersion"), boolAnswer; }
    bool ping(int) override { return called("ping"), boolAnswer; }
    int getBatteryLevel(int) override { return called("getBatteryLevel"), intAnswer; }
    int getBatteryEvent(int) override { return called("getBatteryEvent"), intAnswer; }
    std::optional<std::string> getName(int) override { return called("getName"), textAnswer; }
    std::optional<std::string> getVersion(int) override { return called("getVersion"), textAnswer; }
    void startStream(int kivID) override { called("startStream " + std::to_string(kivID)); }
    void stopStream(int) override { called("stopStream"); }
    bool isStreaming(int) override { return called("isStreaming"), boolAnswer; }
    bool isActive(int) override { return called("isActive"), boolAnswer; }
    int getAnalyzerOutput(int, double* out, int capacity) override
    {
        called("getAnalyzerOutput");
        // called() locks the same mutex, which isn't recursive, so this lock can be taken only
        // after that call has returned.
        std::lock_guard<std::mutex> lock(mutex);
        if (noOutput) {
            return -1;
        }
        const int count = static_cast<int>(output.size());
        for (int i = 0; i < count && i < capacity; ++i) {
            out[i] = output[static_cast<size_t>(i)];
        }
        // Answers the full size even when fewer values were copied: 40 values with less room still
        // answer 40, and the caller has to limit the count.
        return count;
    }
    void reset(int) override { called("reset"); }
    void powerOff(int) override { called("powerOff"); }
    void suspend() override { called("suspend"); }
    void resume() override { called("resume"); }

    std::mutex mutex;

private:
    // Logs the call, then throws when the test asked this method to fail.
    void called(const std::string& method)
    {
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(method);
            // Only the part before the first space is looked up, so a failure set for
            // "startStream" also applies to "startStream 5". Without a space the whole text is the
            // key.
            const auto at = throws.find(method.substr(0, method.find(' ')));
            if (at != throws.end()) {
                error = at->second;
            }
        }
        // Thrown outside the block above, when the mutex is already released.
        if (error) {
            std::rethrow_exception(error);
        }
    }

    std::vector<std::string> calls;
};
