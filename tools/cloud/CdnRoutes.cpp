/*
 * Answers a download in a fixed order: planned fault, configuration, key pair, expiry, signature,
 * path, and only then the file itself. The signature is checked against the path as sent, while
 * the file is found through the decoded path, so both forms are needed. Refusals are 403 with an
 * XML body, and a missing file is a 404 that only a validly signed request can reach. Throttling
 * and faults are delegated to the shared FaultResponses.
 */
#include "CdnRoutes.h"

#include "CloudJson.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>

using namespace CloudJson;
namespace fs = std::filesystem;

void CdnRoutes::serve(const httplib::Request& req, httplib::Response& res) {
    // The fault is drawn once, before any check, so refused requests draw one too. A Before fault
    // ends the request only if applyFault reports that it has answered.
    Misbehaviour::Fault fault = state_.misbehaviour.next(Misbehaviour::Scope::Cdn, "GET /TheZindle");
    if (fault.phase == Misbehaviour::Phase::Before && faults_.applyFault(fault, false, req, res)) {
        return;
    }
    // The reason goes into the XML unescaped, so pass plain text without markup characters.
    auto denied = [&res](const char* why) {
        res.status = 403;
        res.set_content(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code>"
                                    "<Message>") + why + "</Message></Error>",
                        "text/xml");
    };
    if (state_.cdnRootReal.empty() || !state_.cdn.hasKey()) {
        denied("The CDN is not configured");
        return;
    }
    std::string expiresText = req.get_param_value("Expires");
    if (req.get_param_value("Key-Pair-Id") != state_.options.keyPairId) {
        denied("Unknown key pair");
        return;
    }
    // Digits only and at most 18 of them, so std::stoll below can neither throw nor see a sign.
    if (expiresText.empty() || expiresText.size() > 18 ||
        expiresText.find_first_not_of("0123456789") != std::string::npos) {
        denied("Missing or malformed Expires");
        return;
    }
    int64_t expires = std::stoll(expiresText);
    // Expires is in seconds and the clock in milliseconds: 1700000000 is compared as
    // 1700000000000, and at that very millisecond the URL has already expired.
    if (expires * 1000 <= nowMs()) {
        denied("Request has expired");
        return;
    }
    // The resource is rebuilt from the public base and the path exactly as it was sent.
    std::string rawPath = req.target.substr(0, req.target.find('?'));
    if (!state_.cdn.verify(state_.options.cdnBaseUrl + rawPath, expires, req.get_param_value("Signature"))) {
        denied("Invalid signature");
        return;
    }
    // Inside the content folder only: no "..", "." or empty segments (decoded, so "%2e%2e" too).
    std::string relative = req.path.substr(std::string("/TheZindle/").size());
    bool safe = !relative.empty() && relative.find('\0') == std::string::npos &&
                relative.find('\\') == std::string::npos;
    // The bound is pos <= size so that a trailing slash is caught: for "a/" the second pass starts
    // at 2, finds an empty segment and refuses the path. "a//b" fails the same way in the middle.
    for (size_t pos = 0; safe && pos <= relative.size();) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos) end = relative.size();
        std::string segment = relative.substr(pos, end - pos);
        if (segment.empty() || segment == "." || segment == "..") safe = false;
        pos = end + 1;
    }
    if (!safe) {
        denied("Invalid path");
        return;
    }
    std::error_code ec;
    fs::path file = fs::path(state_.cdnRootReal) / relative;
    // symlink_status does not follow the last link, so a dangling link counts as existing and is
    // refused below instead of giving 404.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        res.status = 404;
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchKey</Code></Error>",
                        "text/xml");
        return;
    }
    // A link anywhere on the way, or anything but a plain file, is not served.
    fs::path real = fs::canonical(file, ec);
    // Comparing with the canonical path exposes any link on the way, but only works while
    // cdnRootReal is itself canonical; otherwise every file would be refused.
    if (ec || real != file || !fs::is_regular_file(fs::symlink_status(file, ec))) {
        denied("Invalid path");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string ext = file.extension().string();
    const char* type = ext == ".json" ? "application/json"
                       : ext == ".png" ? "image/png"
                       : ext == ".zip" ? "application/zip"
                                       : "application/octet-stream";
    // The rate is read once, so the test and the call use the same value even if an admin request
    // changes it meanwhile.
    if (int64_t rate = state_.cdnBytesPerSecond; rate > 0) {
        faults_.sendSlowly(res, std::move(content), type, rate);
    } else {
        res.set_content(content, type);
    }
    // An After fault works on the finished response, so it must come last; denied and missing
    // files return earlier and skip it.
    if (fault.phase == Misbehaviour::Phase::After) {
        faults_.applyFault(fault, false, req, res);
    }
}
