#include "FaultResponses.h"

#include "CloudJson.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace CloudJson;
namespace fs = std::filesystem;

namespace {

// Finds the socket of this request by its two ports and shuts it, so the client gets no answer.
void dropConnection(const httplib::Request& req) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        int fd = 0;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof peer, localLen = sizeof local;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
            continue;
        }
        auto portOf = [](const sockaddr_storage& a) -> int {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
            return -1;
        };
        if (portOf(peer) == req.remote_port && portOf(local) == req.local_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace

void FaultResponses::hangThenDrop(const httplib::Request& req) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state_.misbehaviour.hangMs());
    while (!state_.stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    dropConnection(req);
}

bool FaultResponses::applyFault(const Misbehaviour::Fault& fault, bool needsLogin, const httplib::Request& req,
                             httplib::Response& res) {
    switch (fault.mode) {
        case Misbehaviour::Mode::None:
            return false;
        case Misbehaviour::Mode::Hang:
            hangThenDrop(req);
            return true;
        case Misbehaviour::Mode::Drop:
            dropConnection(req);
            return true;
        case Misbehaviour::Mode::Status500:
            sendFault(res, 500, "kError", "An error occurred.");
            return true;
        case Misbehaviour::Mode::Status408:
            res.status = 408;
            res.body.clear();
            return true;
        case Misbehaviour::Mode::NotLoggedIn:
            if (!needsLogin && fault.phase == Misbehaviour::Phase::Before) return false;
            sendFault(res, 403, "kNotLoggedIn", "You are not logged in.");
            return true;
        case Misbehaviour::Mode::Truncate: {
            if (fault.phase == Misbehaviour::Phase::Before) return false;
            auto body = std::make_shared<std::string>(res.body.empty() ? std::string(64, ' ') : res.body);
            std::string type = res.get_header_value("Content-Type");
            res.body.clear();
            res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type.c_str(),
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(body->data(), body->size() / 2);
                                         return true;
                                     });
            return true;
        }
    }
    return false;
}
