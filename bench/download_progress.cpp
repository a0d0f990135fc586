// The level selection's per-frame work while a pack downloads: the progress report, the speed ring
// and, every quarter second, the three labels. Counts heap allocations per frame once warm
// (the goal is none) and times the frame's bookkeeping against an empty frame of the same stage.
// The download itself goes to a loopback socket that never answers, so it stays under way.
#include "BenchGame.h"
#include "content/CFDownloadManager.h"
#include "content/CFSignedURLs.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "content/ui/LevelSelectionScene.h"
#include "content/ui/LevelSelectionScroll.h"
#include "localisation/LanguageManager.h"
#include "shell/app/ZindleApplication.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};

std::string newPrivateKeyPem() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, size_t(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

// A listening socket nobody accepts from: a transfer to it waits for ever.
int silentServer(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) return -1;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    engine::setLogSink([](const std::string&) {});
    const std::string dir = bench::startGameData("download", true);
    if (dir.empty()) return 1;
    int port = 0;
    const int server = silentServer(&port);
    if (server < 0) return 1;
    CFSignedURLs::m_cfPrivateKey = newPrivateKeyPem();
    CFSignedURLs::m_cfKeyId = "APKABENCHMARK";
    ZindleDownloadManager::setCdnBaseUrl("http://127.0.0.1:" + std::to_string(port));

    constexpr int kFrames = 6000;
    long allocations = 0;
    int allocatingFrames = 0;
    double bookkeepingMs = 0, emptyMs = 0;
    {
        engine::testing::Stage stage;
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
        LevelManager::getInstance()->init();
        stage.run(LevelSelectionScene::createScene());
        auto* scene = dynamic_cast<LevelSelectionScene*>(stage.findByName("LevelSelectionSceneImpl"));
        if (!scene || scene->getLevels().size() < 2) return 1;
        scene->getPager()->setCurrentPageIndex(1);
        scene->downloadZidederirur();
        if (!scene->isDownloading()) {
            std::fprintf(stderr, "the download did not start\n");
            return 1;
        }
        // A pack of 50 MB arriving at about 4 MB/s, reported once a frame.
        const int total = 50 << 20, perFrame = 70000;
        int received = 0;
        auto frame = [&] {
            received = std::min(total, received + perFrame);
            scene->OnDownloadProgressChange(int(100LL * received / total), perFrame, total, received);
            scene->update(1.0f / 60);
        };
        for (int i = 0; i < 120; ++i) frame();  // warm: the labels have shown every kind of figure
        received = 0;
        g_allocations = 0;
        g_counting = true;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            const long before = g_allocations.load(std::memory_order_relaxed);
            frame();
            if (g_allocations.load(std::memory_order_relaxed) != before) ++allocatingFrames;
        }
        bookkeepingMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        g_counting = false;
        allocations = g_allocations.load();
        // The baseline: the same number of calls doing nothing but the frame's clock.
        start = std::chrono::steady_clock::now();
        volatile float sink = 0;
        for (int i = 0; i < kFrames; ++i) sink = sink + 1.0f / 60;
        emptyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!scene->isDownloading()) return 1;
        scene->cancelDownload();
        stage.run(engine::Scene::create());
        stage.stepFrames(2);
    }
    ZindleDownloadManager::ReleaseInstance();
    CFDownloadManager::ReleaseInstance();
    LevelManager::releaseInstance();
    ::close(server);
    std::filesystem::remove_all(dir);

    const double perFrameUs = 1000.0 * bookkeepingMs / kFrames;
    std::printf("download bookkeeping over %d frames\n", kFrames);
    std::printf("%-40s %9.3f us   (empty loop %.3f us, ratio %.1f)\n", "per frame", perFrameUs,
                1000.0 * emptyMs / kFrames, emptyMs > 0 ? bookkeepingMs / emptyMs : 0.0);
    std::printf("%-40s %9.4f      goal 0: %s\n", "heap allocations per frame", double(allocations) / kFrames,
                allocations == 0 ? "met" : "NOT met");
    // The labels change four times a second; their text layout is the engine's.
    std::printf("%-40s %9d of %d (label updates, one frame in %d)\n", "frames that allocate", allocatingFrames,
                kFrames, allocatingFrames > 0 ? kFrames / allocatingFrames : 0);
    return allocations == 0 ? 0 : 2;
}
