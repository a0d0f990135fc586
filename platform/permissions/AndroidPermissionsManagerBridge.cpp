/*
 * Connects the program's free functions to one manager and carries its answers from the worker
 * thread to the main thread. Initialisation creates the manager and registers the native callback;
 * a request is tidied and passed on, and its answer comes back through that callback, which posts
 * a completed result to the main-thread queue. The installed callback is looked up only when that
 * posted task runs. Before initialisation, checks return false and requests are dropped without an
 * answer.
 */
#include "platform/permissions/AndroidPermissionsManagerBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <array>
#include <memory>

namespace Corvane {

namespace {

struct Bridge {
    std::unique_ptr<AndroidPermissionsManager> manager;
    PermissionsResultCallback callback;  // main thread only
};

Bridge& bridge() {
    static Bridge instance;
    return instance;
}

// The grant result given to a permission the platform's answer left out.
constexpr int kDenied = -1;

// Indexed by androidPermissionId, so the order must match the enum: PERMISSION_CAMERA is 2 and the
// third entry is the camera's name.
constexpr std::array<const char*, 24> kPermissionNames = {
    "android.permission.READ_CALENDAR",
    "android.permission.WRITE_CALENDAR",
    "android.permission.CAMERA",
    "android.permission.READ_CONTACTS",
    "android.permission.WRITE_CONTACTS",
    "android.permission.GET_ACCOUNTS",
    "android.permission.ACCESS_FINE_LOCATION",
    "android.permission.ACCESS_COARSE_LOCATION",
    "android.permission.RECORD_AUDIO",
    "android.permission.READ_PHONE_STATE",
    "android.permission.CALL_PHONE",
    "android.permission.READ_CALL_LOG",
    "android.permission.WRITE_CALL_LOG",
    "com.android.voicemail.permission.ADD_VOICEMAIL",
    "android.permission.USE_SIP",
    "android.permission.PROCESS_OUTGOING_CALLS",
    "android.permission.BODY_SENSORS",
    "android.permission.SEND_SMS",
    "android.permission.RECEIVE_SMS",
    "android.permission.READ_SMS",
    "android.permission.RECEIVE_WAP_PUSH",
    "android.permission.RECEIVE_MMS",
    "android.permission.READ_EXTERNAL_STORAGE",
    "android.permission.WRITE_EXTERNAL_STORAGE",
};

}  // namespace

void androidPermissionsManagerInitialize() {
    if (InitializePermissionManager()) {
        bridge().manager->androidPermissionsManagerInitialize(nullptr);
    }
}

bool InitializePermissionManager() {
    Bridge& b = bridge();
    b.callback = nullptr;
    // Destroys the old manager first, joining its worker; assigning the new one directly would
    // have both threads alive for a moment.
    b.manager.reset();
    b.manager = std::make_unique<AndroidPermissionsManager>();
    b.manager->registerNatives(native_RequestPermissionsResultCallback);
    return true;
}

bool androidPermissionsManagerCheckPermissionGranted(const char* name) {
    AndroidPermissionsManager* manager = androidPermissionsManagerGet();
    return manager && name && manager->androidPermissionsManagerCheckPermissionGranted(name);
}

void androidPermissionsManagerRequestPermissions(const char** names, int count, int requestCode) {
    AndroidPermissionsManager* manager = androidPermissionsManagerGet();
    if (!manager) {
        return;
    }
    std::vector<std::string> unique;
    // A null array or a count of zero or less gives an empty list, which is still sent on and
    // answered with a count of 0.
    for (int i = 0; names && i < count; ++i) {
        // Compares text, not pointers: {CAMERA, null, CAMERA, SEND_SMS} becomes {CAMERA,
        // SEND_SMS}, so the results can have fewer entries than the caller's count.
        if (names[i] && std::find(unique.begin(), unique.end(), names[i]) == unique.end()) {
            unique.emplace_back(names[i]);
        }
    }
    manager->androidPermissionsManagerRequestPermissions(unique, requestCode);
}

void androidPermissionsManagerSetCallback(PermissionsResultCallback callback) {
    bridge().callback = std::move(callback);
}

std::string androidPermissionsManagerGetPermissionString(androidPermissionId id) {
    const int index = static_cast<int>(id);
    // An enum can hold a value cast from any int, so both ends are checked before indexing.
    if (index < 0 || index >= static_cast<int>(kPermissionNames.size())) {
        return "";
    }
    return kPermissionNames[static_cast<size_t>(index)];
}

void native_RequestPermissionsResultCallback(int requestCode, const std::vector<std::string>& names,
                                             const std::vector<int>& grantResults, bool neverAskAgain) {
    // One result per name asked for: a platform answer with fewer results than names counts the
    // missing ones as denied, and results beyond the names are dropped.
    permissionsRequestResult result;
    result.requestCode = requestCode;
    result.permissions = names;
    result.grantResults.assign(names.size(), kDenied);
    // Three names with the single result {0} give {0, -1, -1}.
    std::copy_n(grantResults.begin(), std::min(names.size(), grantResults.size()), result.grantResults.begin());
    result.count = static_cast<int>(names.size());
    result.neverAskAgain = neverAskAgain;
    // The task owns a copy of the result, since the worker's arguments may be gone by the time it
    // runs; mutable lets the callback receive a non-const pointer.
    engine::MainThreadQueue::getInstance().post([result]() mutable {
        // Whatever callback is installed when the answer reaches the main thread receives it.
        if (PermissionsResultCallback callback = bridge().callback) {
            // The pointer is valid only during this call. Calling a local copy lets the callback
            // install another one while it runs.
            callback(&result);
        }
    });
}

AndroidPermissionsManager* androidPermissionsManagerGet() {
    return bridge().manager.get();
}

}  // namespace Corvane
