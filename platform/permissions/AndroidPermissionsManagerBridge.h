// The program's door to the runtime-permission manager: checks, requests, and the result callback.
//
//   Corvane::androidPermissionsManagerInitialize();
//   Corvane::androidPermissionsManagerSetCallback([](Corvane::permissionsRequestResult* r) { ... });
//   const char* names[] = {"android.permission.WRITE_EXTERNAL_STORAGE"};
//   Corvane::androidPermissionsManagerRequestPermissions(names, 1, 1000);   // answer on a later drain
#pragma once

#include "platform/permissions/AndroidPermissionsManager.h"

#include <functional>
#include <string>
#include <vector>

namespace Corvane {

// The outcome of one request, as the installed callback receives it on the main thread.
struct permissionsRequestResult {
    int requestCode = 0;
    int count = 0;
    std::vector<std::string> permissions;  // count names
    std::vector<int> grantResults;         // count results: 0 granted, anything else denied
    bool neverAskAgain = false;
};

enum androidPermissionId : int {
    PERMISSION_READ_CALENDAR = 0,
    PERMISSION_WRITE_CALENDAR = 1,
    PERMISSION_CAMERA = 2,
    PERMISSION_READ_CONTACTS = 3,
    PERMISSION_WRITE_CONTACTS = 4,
    PERMISSION_GET_ACCOUNTS = 5,
    PERMISSION_ACCESS_FINE_LOCATION = 6,
    PERMISSION_ACCESS_COARSE_LOCATION = 7,
    PERMISSION_RECORD_AUDIO = 8,
    PERMISSION_READ_PHONE_STATE = 9,
    PERMISSION_CALL_PHONE = 10,
    PERMISSION_READ_CALL_LOG = 11,
    PERMISSION_WRITE_CALL_LOG = 12,
    PERMISSION_ADD_VOICEMAIL = 13,
    PERMISSION_USE_SIP = 14,
    PERMISSION_PROCESS_OUTGOING_CALLS = 15,
    PERMISSION_BODY_SENSORS = 16,
    PERMISSION_SEND_SMS = 17,
    PERMISSION_RECEIVE_SMS = 18,
    PERMISSION_READ_SMS = 19,
    PERMISSION_RECEIVE_WAP_PUSH = 20,
    PERMISSION_RECEIVE_MMS = 21,
    PERMISSION_READ_EXTERNAL_STORAGE = 22,
    PERMISSION_WRITE_EXTERNAL_STORAGE = 23,
};

using PermissionsResultCallback = std::function<void(permissionsRequestResult*)>;

// InitializePermissionManager() and, when it succeeded, the manager's own initialisation.
void androidPermissionsManagerInitialize();
// Forgets any installed callback, creates the manager and registers the native result callback.
bool InitializePermissionManager();
// False for a null name or before initialisation.
bool androidPermissionsManagerCheckPermissionGranted(const char* name);
// Repeated names are dropped (the first occurrence stays, in order), null names skipped.
void androidPermissionsManagerRequestPermissions(const char** names, int count, int requestCode);
// Installs the one callback, replacing the previous one; an empty function drops later results.
void androidPermissionsManagerSetCallback(PermissionsResultCallback callback);
// The platform's name of a permission; "" for an unknown id.
std::string androidPermissionsManagerGetPermissionString(androidPermissionId id);

// The native method the manager calls, on its own thread: the result is copied and handed to the
// callback installed when the main thread runs it.
void native_RequestPermissionsResultCallback(int requestCode, const std::vector<std::string>& names,
                                             const std::vector<int>& grantResults, bool neverAskAgain);

// The manager behind the bridge (null before initialisation), to choose its policy.
AndroidPermissionsManager* androidPermissionsManagerGet();

}  // namespace Corvane
