/*
 * Lets tests steer and inspect the running server through the ServerState that the other routes
 * share. One handler turns query parameters into fault settings, the others read or seed what the
 * store, the request counters and the mail log hold. Parameters and bodies are checked by hand
 * here, and bad input is answered with a bare status or plain text rather than the API's fault
 * documents. No handler checks a client key or a sign-in.
 */
#include "AdminRoutes.h"

#include "CloudIds.h"
#include "CloudJson.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace CloudJson;

// Each group of parameters is optional and applied as soon as it is read, so one request can
// change several settings. A 400 for failModes therefore leaves a mode from the same request in
// force.
void AdminRoutes::misbehave(const httplib::Request& req, httplib::Response& res) {
    auto bad = [&res](const std::string& why) {
        res.status = 400;
        res.set_content(why, "text/plain");
    };
    if (req.has_param("mode")) {
        auto mode = Misbehaviour::modeFromName(req.get_param_value("mode"));
        auto phase = Misbehaviour::phaseFromName(req.get_param_value("phase"));
        if (!mode || !phase) {
            return bad("mode: none, timeout, drop, 500, 408, notloggedin, truncate, html200, cutjson, deep, huge, "
                       "html502, trickle, redirect, accessdenied; phase: before, after");
        }
        // An absent count becomes -1, which differs from an explicit 0; atoi also gives 0 for text
        // that is not a number.
        int count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : -1;
        std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all";
        // The two flags come from excluding the other scope: "api" gives true, false; "cdn" gives
        // false, true; "all" or any other word gives true, true.
        state_.misbehaviour.setMode(*mode, *phase, count, scope != "cdn", scope != "api", req.get_param_value("route"));
    }
    if (req.has_param("failRate")) {
        std::vector<Misbehaviour::Fault> modes;
        std::string list = req.get_param_value("failModes");
        // Walks the comma-separated list. For "timeout:after,500" the first item ends at 13 and
        // pos moves to 14, the second ends at 17, and pos 18 ends the loop. An empty list leaves
        // modes empty.
        for (size_t pos = 0; pos < list.size();) {
            size_t end = list.find(',', pos);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(pos, end - pos);
            size_t colon = item.find(':');
            // Without a colon, find gives npos and substr(0, npos) takes the whole item as the
            // mode.
            auto mode = Misbehaviour::modeFromName(item.substr(0, colon));
            auto phase = Misbehaviour::phaseFromName(colon == std::string::npos ? "" : item.substr(colon + 1));
            if (!mode || !phase) return bad("failModes: mode[:phase],...");
            modes.push_back({*mode, *phase});
            pos = end + 1;
        }
        double rate = std::atof(req.get_param_value("failRate").c_str());
        // An absent seed parses as 0, so leaving it out passes the same seed each time.
        auto seed = static_cast<uint32_t>(std::strtoul(req.get_param_value("seed").c_str(), nullptr, 10));
        state_.misbehaviour.setRandom(rate, seed, modes);
    }
    if (req.has_param("ignoreAppFilter")) {
        state_.misbehaviour.setIgnoreAppFilter(req.get_param_value("ignoreAppFilter") == "1");
    }
    if (req.has_param("alwaysHasMore")) {
        state_.misbehaviour.setAlwaysHasMore(req.get_param_value("alwaysHasMore") == "1");
    }
    if (req.has_param("repeatFirstPage")) {
        state_.misbehaviour.setRepeatFirstPage(req.get_param_value("repeatFirstPage") == "1");
    }
    if (req.has_param("hugeBytes")) {
        state_.misbehaviour.setHugeBytes(std::strtoll(req.get_param_value("hugeBytes").c_str(), nullptr, 10));
    }
    if (req.has_param("deepLevels")) {
        state_.misbehaviour.setDeepLevels(std::atoi(req.get_param_value("deepLevels").c_str()));
    }
    if (req.has_param("redirectTo")) {
        state_.misbehaviour.setRedirectTo(req.get_param_value("redirectTo"));
    }
    if (req.has_param("trickleBytesPerSecond")) {
        state_.misbehaviour.setTrickleBytesPerSecond(std::atoi(req.get_param_value("trickleBytesPerSecond").c_str()));
    }
    // This switch and cdnBytesPerSecond live in ServerState itself, not in misbehaviour, so the
    // reset call behind /admin/reset is not made on them.
    if (req.has_param("dedupeUploads")) {
        state_.dedupeUploads = req.get_param_value("dedupeUploads") == "1";
    }
    if (req.has_param("cdnBytesPerSecond")) {
        // Negative rates are raised to 0, and text that is not a number gives 0 as well.
        state_.cdnBytesPerSecond =
            std::max<int64_t>(0, std::strtoll(req.get_param_value("cdnBytesPerSecond").c_str(), nullptr, 10));
    }
    if (req.has_param("hangMs")) {
        state_.misbehaviour.setHangMs(std::atoi(req.get_param_value("hangMs").c_str()));
    }
    sendJson(res, state_.misbehaviour.describe());
}

// An unknown address gets a 404 with no body, which a test can tell apart from an account with
// zero sessions.
void AdminRoutes::sessionCounts(const httplib::Request& req, httplib::Response& res) {
    auto account = state_.store.findAccountByEmail(req.get_param_value("email"));
    if (!account) {
        res.status = 404;
        return;
    }
    CloudStore::SessionCounts counts = state_.store.countSessions(account->id);
    sendJson(res, "{\"total\":" + std::to_string(counts.total) + ",\"distinct\":" +
                      std::to_string(counts.distinctStarts) + "}");
}

// Documents are stored one by one as they pass, with no rollback: if the third is bad, the first
// two stay stored and the answer is a 400.
void AdminRoutes::seedSessions(const httplib::Request& req, httplib::Response& res) {
    auto account = state_.store.findAccountByEmail(req.get_param_value("email"));
    rapidjson::Document body;
    if (!account || !parse(req.body, &body) || !body.IsArray()) {
        res.status = 400;
        return;
    }
    int stored = 0;
    for (const auto& doc : body.GetArray()) {
        CloudStore::KivSession session;
        SubFault problem;
        if (!doc.IsObject() || !readSessionDocument(doc, &session, &problem)) {
            res.status = 400;
            // The number stored so far is also the zero-based index of the bad document. The path
            // is empty when the element is not an object, since the reader never ran.
            res.set_content("session " + std::to_string(stored) + ": " + problem.path, "text/plain");
            return;
        }
        // Id and owner are set after reading, so the uploaded document cannot choose them; 12
        // random bytes give 24 hex digits.
        session.id = CloudIds::randomHex(12);
        session.accountId = account->id;
        // Passing false turns deduplication off, whatever dedupeUploads says, so a test can seed
        // sessions with equal start times.
        state_.store.insertSession(session, false);
        ++stored;
    }
    sendJson(res, "{\"stored\":" + std::to_string(stored) + "}");
}

void AdminRoutes::requestCounts(const httplib::Request& req, httplib::Response& res) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    for (const auto& [route, count] : state_.requestCounts()) {
        // Inside an object the writer takes strings and values in turn, so this string becomes the
        // member name.
        str(w, route);
        w.Int64(count);
    }
    w.EndObject();
    // The answer is already in the buffer here, so a request with reset=1 still gets the counts it
    // clears.
    if (req.get_param_value("reset") == "1") {
        state_.resetRequestCounts();
    }
    sendJson(res, buffer.GetString());
}

void AdminRoutes::mail(const httplib::Request& req, httplib::Response& res) {
    // The mail log's lines to one address, oldest first, as the test reading a code sees them.
    std::string prefix = "to=" + req.get_param_value("email") + " ";
    std::ifstream in(state_.options.mailLog);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) out += line + "\n";
    }
    res.status = 200;
    res.set_content(out, "text/plain; charset=utf-8");
}
