// Validation and JSON writing of zindle-cloud: the documents the service answers (accounts,
// sessions, notes, faults), the readers of what clients send, and the checks of single values.
#pragma once

#include "CloudStore.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace CloudJson {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Requests nest a few levels at most; anything deeper is refused, not recursed into.
constexpr unsigned kMaxDepth = 32;

struct SubFault {
    std::string code;
    std::string path;
    std::string reason;
};

int64_t nowMs();

void str(Writer& w, const std::string& s);
void writePost(Writer& w, const CloudStore::Post& post);
void writeAccount(Writer& w, const CloudStore::Account& account);
// `paths` empty: every member.
void writeSession(Writer& w, const CloudStore::KivSession& session, const std::vector<std::string>& paths);
// The members of a fault document, inside an object the caller opened.
void writeFault(Writer& w, const std::string& code, const std::string& message, int status,
                const std::string& reason);

void sendFault(httplib::Response& res, int status, const std::string& code, const std::string& message,
               const std::string& reason = "", const std::vector<SubFault>& faults = {});
void sendJson(httplib::Response& res, const std::string& body);
void setCookie(httplib::Response& res, const std::string& name, const std::string& value);
std::map<std::string, std::string> parseCookies(const httplib::Request& req);

// Parses `text` iteratively with bounded depth; false on a syntax error or too deep a document.
bool parse(const std::string& text, rapidjson::Document* doc);
// The request body as a JSON object; otherwise answers 400 kInvalidJSON and returns false.
bool readBodyObject(const httplib::Request& req, httplib::Response& res, rapidjson::Document* doc);

std::string memberString(const rapidjson::Value& obj, const char* name);
std::string lowerTrimmed(std::string s);
bool plausibleEmail(const std::string& email);
bool strongPassword(const std::string& password);
// "+" then 7 to 15 digits: an international number of the plan.
bool validMobile(const std::string& mobile);
// "YYYY-MM-DDTHH:MM:SS[.fff]Z" to Unix milliseconds.
bool parseUtc(const std::string& text, int64_t* ms);
// Session ids and note ids are hex; anything else is not one of ours.
bool plausibleId(const std::string& id);

// Reads the session members of an upload; false with the sub-fault that says why.
bool readSessionDocument(const rapidjson::Value& doc, CloudStore::KivSession* session, SubFault* problem);
// The where clauses the program sends: {"c_app_name":X}, {"c_session_start_time":{"$gt":T}},
// and "$and" of those.
bool readWhere(const rapidjson::Value& where, CloudStore::SessionQuery* query, unsigned depth = 0);
// A decimal query parameter in [low, high]; `fallback` when absent.
bool readCount(const httplib::Request& req, const char* name, int fallback, int low, int high, int* out);

}  // namespace CloudJson
