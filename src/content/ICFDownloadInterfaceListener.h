// What a listener of CFDownloadManager hears of each file download.
#pragma once

#include <cstdint>
#include <string>

// Every event does nothing unless a listener overrides it.
class ICFDownloadInterfaceListener {
public:
    virtual ~ICFDownloadInterfaceListener() = default;
    virtual void OnDownloadFinish(const std::string& identifier, const std::string& storagePath) {}
    virtual void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                          int totalBytesReceived) {}
    virtual void OnDownloadError(const std::string& identifier, int errorCode, int errorCodeInternal,
                                 const std::string& errorText) {}
    // The same progress with the transfer it belongs to, in 64-bit counts (expected -1: unknown).
    virtual void OnTransferProgress(const std::string& identifier, const std::string& storagePath, int64_t received,
                                    int64_t expected) {}
};
