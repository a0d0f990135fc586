/*
 * Handles listing and uploading sessions and adding and listing their notes, for the account found
 * in the ApiContext. Each handler checks its input first and answers a fault on the first problem,
 * so the store is changed only by requests that passed. Replies are written from what the store
 * returns. The note handlers look the session up under the account before they touch its posts.
 */
#include "SessionRoutes.h"

#include "CloudIds.h"
#include "CloudJson.h"

#include <httplib.h>

using namespace CloudJson;

namespace {

constexpr int kMaxLimit = 100;
constexpr size_t kMaxNoteBytes = 2000;

}  // namespace

void SessionRoutes::listSessions(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    CloudStore::SessionQuery query;
    query.accountId = context.accountId;
    if (!readCount(req, "limit", 10, 1, kMaxLimit, &query.limit) ||
        !readCount(req, "skip", 0, 0, 100000000, &query.skip)) {
        sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "limit is 1 to 100 and skip 0 or more");
        return;
    }
    if (req.has_param("where")) {
        rapidjson::Document where;
        std::string text = req.get_param_value("where");
        if (!parse(text, &where) || !readWhere(where, &query)) {
            sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "Unsupported where clause");
            return;
        }
    }
    if (req.has_param("sort")) {
        rapidjson::Document sort;
        std::string text = req.get_param_value("sort");
        const rapidjson::Value* by = nullptr;
        // Exactly one sort key is taken: {"c_session_start_time": -1} passes, while a second
        // member or another name leaves by null and ends in the 400 below. The pointer leads into
        // the sort document, so it is used only inside this block.
        if (parse(text, &sort) && sort.IsObject() && sort.MemberCount() == 1) {
            auto it = sort.FindMember("c_session_start_time");
            if (it != sort.MemberEnd()) by = &it->value;
        }
        // IsInt comes before GetInt, since RapidJSON asserts when the value has another type.
        if (!by || !by->IsInt() || (by->GetInt() != 1 && by->GetInt() != -1)) {
            sendFault(res, 400, "kInvalidArgument", "Invalid argument.", "Unsupported sort");
            return;
        }
        query.sortByStart = by->GetInt();
    }
    // This has to follow the where clause, which is read into the same query; a reset before it
    // could be undone by the clause.
    if (state_.misbehaviour.ignoreAppFilter()) {
        query.appName.reset();
    }
    std::vector<std::string> paths;
    // The parameter may be repeated: paths[]=a&paths[]=b gives two entries. Without it the list
    // stays empty, which is also what uploadSession hands to writeSession.
    size_t count = req.get_param_value_count("paths[]");
    for (size_t i = 0; i < count; ++i) {
        paths.push_back(req.get_param_value("paths[]", i));
    }
    // Read once, so the skip and the hasMore below agree even if the switch is changed during the
    // request. With it on, a client asking for skip=10 gets the page of skip=0 again and is told
    // that more follows.
    const bool repeat = state_.misbehaviour.repeatFirstPage();
    if (repeat) query.skip = 0;
    bool hasMore = false;
    auto sessions = state_.store.listSessions(query, &hasMore);
    hasMore = hasMore || repeat || state_.misbehaviour.alwaysHasMore();
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("object");
    w.String("list");
    w.Key("data");
    w.StartArray();
    for (const auto& k : sessions) {
        writeSession(w, k, paths);
    }
    w.EndArray();
    w.Key("hasMore");
    w.Bool(hasMore);
    w.EndObject();
    sendJson(res, buffer.GetString());
}

void SessionRoutes::uploadSession(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    rapidjson::Document body;
    if (!readBodyObject(req, res, &body)) return;
    CloudStore::KivSession session;
    SubFault problem;
    if (!readSessionDocument(body, &session, &problem)) {
        sendFault(res, 400, "kValidationError", "Validation error.", "", {problem});
        return;
    }
    // Set after the body has been read, so the id and the account are the server's own whatever
    // the document held.
    session.id = CloudIds::randomHex(12);
    session.accountId = context.accountId;
    // The reply uses the stored session, not the local one: with dedupeUploads on it can be an
    // earlier upload, whose id differs from the one just made.
    CloudStore::KivSession stored = state_.store.insertSession(session, state_.dedupeUploads);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeSession(w, stored, {});
    sendJson(res, buffer.GetString());
}

void SessionRoutes::postNote(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    std::string sessionId = req.matches[1];
    // Looking up by account and id together gives a session of another account the same 404 as one
    // that does not exist.
    if (!plausibleId(sessionId) || !state_.store.findSession(context.accountId, sessionId)) {
        sendFault(res, 404, "kNotFound", "Resource not found.");
        return;
    }
    rapidjson::Document body;
    if (!readBodyObject(req, res, &body)) return;
    // {"body": {"name": "c_text", "c_text": text}}, or the same segment inside an array.
    std::string text;
    bool found = false;
    if (auto b = body.FindMember("body"); b != body.MemberEnd()) {
        const rapidjson::Value* segment = &b->value;
        // Only the first element counts: of two segments "a" and "b", "a" is stored. An empty
        // array stays an array, fails the object test and ends in the 400 below.
        if (segment->IsArray() && !segment->Empty()) segment = &(*segment)[0];
        if (segment->IsObject()) {
            auto t = segment->FindMember("c_text");
            if (t != segment->MemberEnd() && t->value.IsString()) {
                text = t->value.GetString();
                found = true;
            }
        }
    }
    // The limit is in bytes, not characters: 1000 letters of two UTF-8 bytes each just fit, 1001
    // make 2002 bytes and are refused.
    if (!found || text.empty() || text.size() > kMaxNoteBytes) {
        sendFault(res, 400, "kValidationError", "Validation error.", "",
                  {{"kInvalidString", "body.c_text", "A text of 1 to 2000 bytes is expected"}});
        return;
    }
    // addPost is given no account, so ownership rests on the findSession check at the top.
    CloudStore::Post post = state_.store.addPost(sessionId, text);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writePost(w, post);
    sendJson(res, buffer.GetString());
}

void SessionRoutes::listNotes(const httplib::Request& req, httplib::Response& res, ApiContext& context) {
    std::string sessionId = req.matches[1];
    if (!plausibleId(sessionId) || !state_.store.findSession(context.accountId, sessionId)) {
        sendFault(res, 404, "kNotFound", "Resource not found.");
        return;
    }
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("object");
    w.String("list");
    w.Key("data");
    w.StartArray();
    // No limit or skip is read here; the reply holds the whole list from the store, hence the
    // fixed false for hasMore.
    for (const auto& post : state_.store.listPosts(sessionId)) {
        writePost(w, post);
    }
    w.EndArray();
    w.Key("hasMore");
    w.Bool(false);
    w.EndObject();
    sendJson(res, buffer.GetString());
}

void SessionRoutes::unknown(const httplib::Request&, httplib::Response& res, ApiContext&) {
    sendFault(res, 404, "kNotFound", "Resource not found.");
}
