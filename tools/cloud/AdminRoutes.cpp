#include "AdminRoutes.h"

#include "CloudIds.h"
#include "CloudJson.h"

#include <httplib.h>

#include <cstdlib>

using namespace CloudJson;

void AdminRoutes::misbehave(const httplib::Request& req, httplib::Response& res) {
    auto bad = [&res](const std::string& why) {
        res.status = 400;
        res.set_content(why, "text/plain");
    };
    if (req.has_param("mode")) {
        auto mode = Misbehaviour::modeFromName(req.get_param_value("mode"));
        auto phase = Misbehaviour::phaseFromName(req.get_param_value("phase"));
        if (!mode || !phase) return bad("mode: none, timeout, drop, 500, 408, notloggedin, truncate; phase: before, after");
        int count = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : -1;
        std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all";
        state_.misbehaviour.setMode(*mode, *phase, count, scope != "cdn", scope != "api");
    }
    if (req.has_param("failRate")) {
        std::vector<Misbehaviour::Fault> modes;
        std::string list = req.get_param_value("failModes");
        for (size_t pos = 0; pos < list.size();) {
            size_t end = list.find(',', pos);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(pos, end - pos);
            size_t colon = item.find(':');
            auto mode = Misbehaviour::modeFromName(item.substr(0, colon));
            auto phase = Misbehaviour::phaseFromName(colon == std::string::npos ? "" : item.substr(colon + 1));
            if (!mode || !phase) return bad("failModes: mode[:phase],...");
            modes.push_back({*mode, *phase});
            pos = end + 1;
        }
        double rate = std::atof(req.get_param_value("failRate").c_str());
        auto seed = static_cast<uint32_t>(std::strtoul(req.get_param_value("seed").c_str(), nullptr, 10));
        state_.misbehaviour.setRandom(rate, seed, modes);
    }
    if (req.has_param("ignoreAppFilter")) {
        state_.misbehaviour.setIgnoreAppFilter(req.get_param_value("ignoreAppFilter") == "1");
    }
    if (req.has_param("alwaysHasMore")) {
        state_.misbehaviour.setAlwaysHasMore(req.get_param_value("alwaysHasMore") == "1");
    }
    if (req.has_param("hangMs")) {
        state_.misbehaviour.setHangMs(std::atoi(req.get_param_value("hangMs").c_str()));
    }
    sendJson(res, state_.misbehaviour.describe());
}

void AdminRoutes::sessionCounts(const httplib::Request& req, httplib::Response& res) {
    auto account = state_.store.findAccountByEmail(lowerTrimmed(req.get_param_value("email")));
    if (!account) {
        res.status = 404;
        return;
    }
    CloudStore::SessionCounts counts = state_.store.countSessions(account->id);
    sendJson(res, "{\"total\":" + std::to_string(counts.total) + ",\"distinct\":" +
                      std::to_string(counts.distinctStarts) + "}");
}

void AdminRoutes::seedSessions(const httplib::Request& req, httplib::Response& res) {
    auto account = state_.store.findAccountByEmail(lowerTrimmed(req.get_param_value("email")));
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
            res.set_content("session " + std::to_string(stored) + ": " + problem.path, "text/plain");
            return;
        }
        session.id = CloudIds::randomHex(12);
        session.accountId = account->id;
        state_.store.insertSession(session);
        ++stored;
    }
    sendJson(res, "{\"stored\":" + std::to_string(stored) + "}");
}
