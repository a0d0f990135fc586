#include "FaultResponses.h"

#include "CloudJson.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace CloudJson;
namespace fs = std::filesystem;

namespace {

std::string htmlPage(const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1><p>Please try again later.</p></body></html>\n";
}

// Finds the socket of this request by its two ports and shuts it, so the client gets no answer.
void dropConnection(const httplib::Request& req) {
    // With an error code, a directory that cannot be opened gives an empty walk instead of an
    // exception, and then nothing is shut.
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
        // Files, pipes and listening sockets have no peer, so getpeername fails on them and the
        // walk moves on.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
            continue;
        }
        // Ports are stored in network byte order and have to be converted before they compare
        // equal to the request's plain integers.
        auto portOf = [](const sockaddr_storage& a) -> int {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
            return -1;
        };
        // The descriptor is shut down, not closed, because httplib still owns it and will close
        // it. Closing it here would free the number for another connection while httplib is still
        // using it.
        if (portOf(peer) == req.remote_port && portOf(local) == req.local_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace

// Holds the calling thread for the configured time, then drops the connection. The time is read
// once, so a later setHangMs does not alter a hang already under way.
void FaultResponses::hangThenDrop(const httplib::Request& req) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state_.misbehaviour.hangMs());
    // Sleeping in 20 ms slices lets a shutdown end the wait within about one slice instead of
    // after the full hang.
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
            // What a failing server in front of the service sends: no fault document to read.
            res.status = 500;
            res.set_content(htmlPage("500 Internal Server Error"), "text/html; charset=utf-8");
            return true;
        case Misbehaviour::Mode::AccessDenied:
            sendFault(res, 403, "kAccessDenied", "Access denied.");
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
        case Misbehaviour::Mode::Html200:
            res.status = 200;
            res.set_content(htmlPage("Welcome to the hotel network"), "text/html; charset=utf-8");
            return true;
        case Misbehaviour::Mode::Html502:
            res.status = 502;
            res.set_content(htmlPage("502 Bad Gateway"), "text/html; charset=utf-8");
            return true;
        case Misbehaviour::Mode::CutJson: {
            // A complete HTTP reply whose JSON ends half-way.
            std::string whole = fault.phase == Misbehaviour::Phase::After && res.body.size() > 1
                                    ? res.body
                                    : std::string(R"({"_id":"5f0c0ffee0c0ffee0c0ffee0","object":"account"})");
            res.status = 200;
            res.set_content(whole.substr(0, whole.size() / 2), "application/json; charset=utf-8");
            return true;
        }
        case Misbehaviour::Mode::Deep: {
            size_t levels = static_cast<size_t>(state_.misbehaviour.deepLevels());
            res.status = 200;
            res.set_content(std::string(levels, '[') + std::string(levels, ']'), "application/json; charset=utf-8");
            return true;
        }
        case Misbehaviour::Mode::Huge:
            sendHuge(res, state_.misbehaviour.hugeBytes());
            return true;
        case Misbehaviour::Mode::Redirect:
            // Whatever was served is replaced by the redirect: the client must judge where it leads.
            res.status = 302;
            res.set_header("Location", state_.misbehaviour.redirectTo());
            res.set_content("<html>moved</html>", "text/html");
            return true;
        case Misbehaviour::Mode::Trickle:
            if (fault.phase == Misbehaviour::Phase::Before) return false;
            sendSlowly(res, res.body, res.get_header_value("Content-Type"), state_.misbehaviour.trickleBytesPerSecond());
            return true;
    }
    return false;
}

// Takes the body by value, so a caller may pass res.body itself even though it is cleared below.
void FaultResponses::sendSlowly(httplib::Response& res, std::string body, const std::string& type,
                                int64_t bytesPerSecond) {
    constexpr int kStepsPerSecond = 20;
    auto shared = std::make_shared<std::string>(std::move(body));
    // Each step carries a twentieth of a second's bytes: 1000 per second gives 50 bytes every 50
    // ms. The floor of 1 keeps rates under 20 from producing empty steps that never advance.
    size_t step = static_cast<size_t>(std::max<int64_t>(1, bytesPerSecond / kStepsPerSecond));
    std::atomic<bool>* stopping = &state_.stopping;
    res.body.clear();
    res.set_content_provider(shared->size(), type.empty() ? "application/octet-stream" : type.c_str(),
                             [shared, step, stopping](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (*stopping) return false;
                                 // The last step shrinks to what is left, so the provider never
                                 // reads past the body or exceeds the announced size.
                                 size_t n = std::min(step, shared->size() - offset);
                                 if (!sink.write(shared->data() + offset, n)) return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kStepsPerSecond));
                                 return true;
                             });
}

void FaultResponses::sendHuge(httplib::Response& res, int64_t bytes) {
    // Valid JSON of the asked size, made as it is sent so the server holds none of it.
    const std::string head = R"({"object":"padding","pad":")";
    const std::string tail = "\"}";
    // The size is raised to at least head plus tail, 29 bytes, since anything smaller could not
    // close the string and the object.
    const size_t total = std::max<size_t>(static_cast<size_t>(bytes), head.size() + tail.size());
    const size_t padEnd = total - tail.size();
    std::atomic<bool>* stopping = &state_.stopping;
    res.status = 200;
    res.body.clear();
    // Each call builds the bytes for its own offset from scratch, keeping no position between
    // calls. With a total of 100, padEnd is 98: bytes 0 to 26 are the head, 27 to 97 are padding
    // and 98 to 99 the tail.
    res.set_content_provider(total, "application/json; charset=utf-8",
                             [head, tail, padEnd, stopping](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (*stopping) return false;
                                 static const std::string pad(64 * 1024, 'x');
                                 std::string chunk;
                                 // A chunk is capped at the size of pad, which also guarantees
                                 // that the padding branch never asks pad for more than it holds.
                                 size_t end = offset + std::min<size_t>(length, pad.size());
                                 for (size_t at = offset; at < end;) {
                                     if (at < head.size()) {
                                         size_t n = std::min(end, head.size()) - at;
                                         chunk.append(head, at, n);
                                         at += n;
                                     } else if (at < padEnd) {
                                         size_t n = std::min(end, padEnd) - at;
                                         chunk.append(pad, 0, n);
                                         at += n;
                                     } else {
                                         size_t n = end - at;
                                         chunk.append(tail, at - padEnd, n);
                                         at += n;
                                     }
                                 }
                                 return sink.write(chunk.data(), chunk.size());
                             });
}
