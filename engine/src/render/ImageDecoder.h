// Decodes image files on a few worker threads, so that a scene's sheets decode side by side and
// while the main thread goes on building. Whoever needs the pixels first waits for them, or
// decodes them on the spot when no worker has started yet: a job is decoded once, by one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Surface;

namespace engine {

// One file's decoding, shared by the texture that waits for it and the worker that does it.
class DecodeJob {
public:
    explicit DecodeJob(std::string path) : m_path(std::move(path)) {}
    ~DecodeJob();
    // The decoded RGBA pixels, now: waits for the worker decoding them, or decodes them here
    // when none has begun. Null, with `error` set, when the file cannot be decoded. The caller
    // owns the surface; a second call returns null.
    SDL_Surface* take(std::string* error);
    // Whether the pixels are ready without waiting.
    bool isDone() const { return m_state.load() == kDone; }

private:
    friend class ImageDecoder;
    enum : int { kQueued, kRunning, kDone };
    // Decodes when this thread wins the job, counting it in `decoded` (when given) before the
    // pixels are announced; false when another thread has it.
    bool runIfQueued(std::atomic<uint64_t>* decoded = nullptr);

    const std::string m_path;
    std::atomic<int> m_state{kQueued};
    std::mutex m_mutex;
    std::condition_variable m_done;
    SDL_Surface* m_surface = nullptr;
    std::string m_error;
};

class ImageDecoder {
public:
    static ImageDecoder& getInstance();
    ~ImageDecoder();

    // Queues the file (a full path) for decoding; the workers start on the first call.
    std::shared_ptr<DecodeJob> submit(const std::string& path);
    // Decodes a file into RGBA pixels on the calling thread; null with `error` set on failure.
    static SDL_Surface* decode(const std::string& path, std::string* error);
    uint64_t getDecodedOnWorkers() const { return m_decodedOnWorkers.load(); }

private:
    ImageDecoder() = default;
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<DecodeJob>> m_queue;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
    std::atomic<uint64_t> m_decodedOnWorkers{0};
};

}  // namespace engine
