// Where the shared store's answers arrive, on the store's own thread.
//
//   handler->runCallback_onCredentialsStored(0);   // from the store's worker thread
#pragma once

#include "platform/credentials/Credentials.h"

namespace Corvane {

// Implementations only copy the answer and pass it to the main thread. A null text stands for "".
class ISharedClientCallbackHandler {
public:
    virtual ~ISharedClientCallbackHandler() = default;
    virtual void runCallback_onClientInitialized(SecCredResult result) = 0;
    virtual void runCallback_onCredentialsRetrieved(SecCredResult result, const char* user, const char* password,
                                                    const char* fingerprint) = 0;
    virtual void runCallback_onCredentialsStored(SecCredResult result) = 0;
    virtual void runCallback_onCredentialsCleared(SecCredResult result) = 0;
};

}  // namespace Corvane
