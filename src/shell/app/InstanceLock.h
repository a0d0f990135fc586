// InstanceLock: one Zindle per data folder. The first start holds a lock (flock) on a file in
// the folder for as long as it runs; the kernel lets go of it when the process ends, however it
// ends. A second start finds it held, learns the first one's process from the file, and may ask
// it to bring its window to the front.
//
//   InstanceLock lock(dataDir);
//   if (!lock.acquire()) { say "already running"; lock.askHolderToRaise(); return 1; }
#pragma once

#include <string>

class InstanceLock {
public:
    explicit InstanceLock(std::string dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock (the folder is made when missing). False when
    // another holds it, or the file cannot be made (then `error()` says why).
    bool acquire();
    // The process that holds the lock (0 when unknown).
    int holder() const { return m_holder; }
    const std::string& error() const { return m_error; }
    // Sends the holder the signal that raises its window; false when it is not a zindle.
    bool askHolderToRaise() const;
    std::string path() const { return m_dataDir + "/zindle.lock"; }

    // The signal a running Zindle takes as "show your window".
    static int raiseSignal();

private:
    std::string m_dataDir;
    int m_fd = -1;
    int m_holder = 0;
    std::string m_error;
};
