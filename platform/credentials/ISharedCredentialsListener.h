// What a user of the shared credential store hears back, on the main thread.
//
//   class SignIn : public Corvane::ISharedCredentialsListener { ... };
//   Corvane::SharedCredentialsClient::getInstance()->addListener(&signIn);
#pragma once

#include "platform/credentials/Credentials.h"

#include <string>

namespace Corvane {

// One operation per asynchronous request of the shared client.
class ISharedCredentialsListener {
public:
    virtual ~ISharedCredentialsListener() = default;
    virtual void onClientInitialized(SecCredResult result) = 0;
    virtual void onCredentialsRetrieved(SecCredResult result, std::string user, std::string password,
                                        std::string fingerprint) = 0;
    virtual void onCredentialsStored(SecCredResult result) = 0;
    virtual void onCredentialsCleared(SecCredResult result) = 0;
};

}  // namespace Corvane
