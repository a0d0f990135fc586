#include "render/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <malloc.h>

#include <algorithm>

namespace engine {

DecodeJob::~DecodeJob() {
    // A surface that nobody took still belongs to the job.
    if (m_surface) SDL_FreeSurface(m_surface);
}

bool DecodeJob::runIfQueued(std::atomic<uint64_t>* decoded) {
    int expected = kQueued;
    if (!m_state.compare_exchange_strong(expected, kRunning)) return false;
    std::string error;
    SDL_Surface* surface = ImageDecoder::decode(m_path, &error);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_surface = surface;
        m_error = std::move(error);
        if (decoded) ++*decoded;
        // The state changes under the mutex, or take() could test it, miss the change and then
        // sleep through the notification.
        m_state.store(kDone);
    }
    m_done.notify_all();
    return true;
}

SDL_Surface* DecodeJob::take(std::string* error) {
    if (!runIfQueued()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_state.load() == kDone; });
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error) *error = m_error;
    SDL_Surface* surface = m_surface;
    // Ownership passes to the caller, so the destructor must not find the pointer again.
    m_surface = nullptr;
    return surface;
}

ImageDecoder& ImageDecoder::getInstance() {
    static ImageDecoder decoder;
    return decoder;
}

ImageDecoder::~ImageDecoder() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // Joined without the mutex, since a worker needs it to see m_stopping. A decode in progress is
    // finished first; a queued job dropped here can still be decoded by its holder through take().
    for (std::thread& worker : m_workers) worker.join();
}

SDL_Surface* ImageDecoder::decode(const std::string& path, std::string* error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return nullptr;
    }
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) return loaded;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!converted && error) *error = SDL_GetError();
    return converted;
}

std::shared_ptr<DecodeJob> ImageDecoder::submit(const std::string& path) {
    auto job = std::make_shared<DecodeJob>(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_workers.empty()) {
        // The image library sets its decoders up once, here, before any worker can race to it.
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        // SDL keeps one shared description per pixel format and hands it to every surface of that
        // format, on any thread, behind a spin lock of its own. Made here, before the workers start,
        // the descriptions the decoders and the glyphs use are settled before any thread reads them;
        // they are kept for the life of the process.
        static const Uint32 kFormats[] = {
            SDL_PIXELFORMAT_RGBA32,   SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGRA32,
            SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_BGRA8888,
            SDL_PIXELFORMAT_RGB24,    SDL_PIXELFORMAT_BGR24,    SDL_PIXELFORMAT_RGB888,
            SDL_PIXELFORMAT_BGR888,   SDL_PIXELFORMAT_RGB565,   SDL_PIXELFORMAT_INDEX8,
            SDL_PIXELFORMAT_INDEX4LSB, SDL_PIXELFORMAT_INDEX4MSB, SDL_PIXELFORMAT_INDEX1LSB,
            SDL_PIXELFORMAT_INDEX1MSB};
        for (Uint32 format : kFormats) SDL_AllocFormat(format);
        // Pixels are megabytes, made on one thread and freed on another. With a fixed threshold
        // every such block is mapped on its own and goes back to the system when freed, instead of
        // staying in the decoding thread's heap once the allocator has raised its threshold.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < std::min(3u, cores - 1); ++i) m_workers.emplace_back([this] { work(); });
    }
    m_queue.push_back(job);
    m_wake.notify_one();
    return job;
}

void ImageDecoder::work() {
    for (;;) {
        std::shared_ptr<DecodeJob> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                // A failed decode left SDL's error text in this thread's own storage: give it back
                // before the thread ends, or it outlives the thread.
                lock.unlock();
                SDL_TLSCleanup();
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A job the main thread took over meanwhile is simply passed by.
        job->runIfQueued(&m_decodedOnWorkers);
        job.reset();
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            idle = m_queue.empty();
        }
        // What the decoder used along the way (the file, the inflater's buffers) goes back to the
        // system once the queue is done, rather than staying in this thread's heap.
        if (idle) malloc_trim(0);
    }
}

}  // namespace engine
