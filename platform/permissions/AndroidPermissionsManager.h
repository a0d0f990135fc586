// The desktop's runtime-permission manager: a desktop has none, so it grants unless told otherwise.
//
//   Corvane::AndroidPermissionsManager manager;
//   manager.registerNatives([](int code, auto names, auto grants, bool never) { ... });  // worker thread
//   manager.setPolicy(Corvane::PermissionPolicy::Deny);
//   manager.androidPermissionsManagerRequestPermissions({"android.permission.CAMERA"}, 1000);
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Corvane {

// How the stand-in answers checks and requests.
enum class PermissionPolicy {
    Granted,            // every permission is held from the start
    GrantOnRequest,     // none is held until a request grants it
    Deny,               // none is held, every request is refused
    DenyNeverAskAgain,  // refused, and the request dialog would never be shown again
};

// Answers requests on a thread of its own, as the real manager answers from the platform's UI
// thread, through the native callback registered before the first request.
class AndroidPermissionsManager {
public:
    using NativeResultCallback = std::function<void(int requestCode, std::vector<std::string> names,
                                                    std::vector<int> grantResults, bool neverAskAgain)>;

    AndroidPermissionsManager();
    // Answers still waiting are dropped; no callback runs once this returns.
    ~AndroidPermissionsManager();
    AndroidPermissionsManager(const AndroidPermissionsManager&) = delete;
    AndroidPermissionsManager& operator=(const AndroidPermissionsManager&) = delete;

    // The one native method the program registers: called on the manager's thread.
    void registerNatives(NativeResultCallback callback);

    void androidPermissionsManagerInitialize(void* activity);
    bool androidPermissionsManagerCheckPermissionGranted(const std::string& name) const;
    // Returns at once; the outcome reaches the native callback later, one grant result per name
    // (0 granted, -1 denied).
    void androidPermissionsManagerRequestPermissions(const std::vector<std::string>& names, int requestCode);

    void setPolicy(PermissionPolicy policy);
    PermissionPolicy policy() const;
    // How long the user takes to answer the request dialog.
    void setAnswerDelay(std::chrono::milliseconds delay);

private:
    struct Request {
        std::vector<std::string> names;
        int requestCode;
    };

    void run();
    void answer(const Request& request);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_stopping = false;
    PermissionPolicy m_policy = PermissionPolicy::Granted;
    std::chrono::milliseconds m_delay{0};
    std::set<std::string> m_granted;
    NativeResultCallback m_callback;
    std::thread m_thread;
};

}  // namespace Corvane
