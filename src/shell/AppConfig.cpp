/*
 * Picks one configuration file, reads it and turns its JSON into an AppConfig. The path settled by
 * locate goes to load, which hands the file's text and folder to parse. There a local AppConfig is
 * filled, and it replaces the caller's only once the whole document has been accepted. Absent
 * sections and members keep their defaults, while a text or flag member of the wrong type ends the
 * parse with a message. pointAtLocalCloud rewrites addresses that are already filled in, so it
 * belongs after loading.
 */
#include "shell/AppConfig.h"

#include <engine/base/JsonText.h>
#include <engine/base/JsonText.h>

#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a failed lookup into false instead of an exception. A directory
// does not count as a file.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// An empty path stays empty, so a setting left out does not turn into the configuration folder
// itself. With base "/etc/zindle" and no symbolic links, "certs/../ca.pem" becomes
// "/etc/zindle/ca.pem".
std::string absoluteFrom(const std::string& baseDir, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    const fs::path joined = fs::path(baseDir) / path;
    // A path the file system cannot look up (a name too long, say) is kept as written, tidied.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(joined, error);
    return (error ? joined.lexically_normal() : resolved).string();
}

// Copies a text member when present; a member of another type is an error the caller reports.
bool readText(const rapidjson::Value& object, const char* name, std::string* out, std::string* error) {
    // A holder that is not an object counts as one without members, so "cloud": 5 leaves that
    // section's defaults standing.
    if (!object.IsObject()) return true;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return true;
    if (!it->value.IsString()) {
        *error = std::string("\"") + name + "\" must be a text";
        return false;
    }
    // The length is passed because a JSON text may contain a zero character, which would otherwise
    // end the copy.
    out->assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

// A member "name" that is true or false; absent leaves `out` as it is.
bool readFlag(const rapidjson::Value& object, const char* name, bool* out, std::string* error) {
    if (!object.IsObject()) return true;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return true;
    if (!it->value.IsBool()) {
        *error = std::string("\"") + name + "\" must be true or false";
        return false;
    }
    *out = it->value.GetBool();
    return true;
}

// "https://host:port/path?q" with its scheme, host and port replaced by `origin`.
std::string withOrigin(const std::string& url, const std::string& origin) {
    if (url.empty()) return origin;
    const size_t scheme = url.find("://");
    const size_t pathStart = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return origin + (pathStart == std::string::npos ? std::string() : url.substr(pathStart));
}

// Falls back to a shared empty object, so lookups can be chained without null checks. The result
// refers into the document and is good only while that lives.
const rapidjson::Value& member(const rapidjson::Value& object, const char* name) {
    static const rapidjson::Value empty(rapidjson::kObjectType);
    if (!object.IsObject()) return empty;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? empty : it->value;
}

}  // namespace

std::string AppConfig::locate(const std::string& commandLinePath, const std::string& environmentPath,
                              const std::string& userConfigDir, const std::string& shippedPath) {
    // An explicit choice that does not exist is still returned, so that the caller reports it.
    if (!commandLinePath.empty()) return commandLinePath;
    if (!environmentPath.empty()) return environmentPath;
    if (!userConfigDir.empty()) {
        const std::string user = (fs::path(userConfigDir) / "zindle" / "config.json").string();
        if (fileExists(user)) return user;
    }
    // The empty result makes load answer that no configuration file was found.
    return fileExists(shippedPath) ? shippedPath : "";
}

bool AppConfig::load(const std::string& path, AppConfig* out, std::string* error) {
    if (path.empty()) {
        *error = "no configuration file found";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the configuration file " + path;
        return false;
    }
    // One byte past the cap is enough to refuse a file: a huge one is never read whole.
    std::string text;
    char chunk[1 << 16];
    // The last, partly filled chunk fails the read but still has a count above zero, so it is
    // appended; the next read counts zero and ends the loop.
    while (text.size() <= kMaxJsonTextBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    const std::string baseDir = fs::absolute(path).parent_path().string();
    std::string why;
    if (!parse(text, baseDir, out, &why)) {
        *error = path + ": " + why;
        return false;
    }
    // Set after parse, which replaces the whole struct and would wipe an earlier value.
    out->sourcePath = fs::absolute(path).string();
    return true;
}

bool AppConfig::parse(const std::string& text, const std::string& baseDir, AppConfig* out, std::string* error) {
    rapidjson::Document doc;
    if (!parseJsonText(text, &doc)) {
        // The parser only says that it failed, so the reason is worked out here: size first, then
        // depth, then syntax.
        if (text.size() > kMaxJsonTextBytes) {
            *error = "the file is larger than " + std::to_string(kMaxJsonTextBytes) + " bytes";
            return false;
        }
        if (jsonNestingDepth(text) > kMaxJsonDepth) {
            *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        // Parsed a second time only to obtain the error code and offset for the message.
        doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
        *error = std::string("not JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) + " at offset " +
                 std::to_string(doc.GetErrorOffset()) + ")";
        return false;
    }
    if (!doc.IsObject()) {
        *error = "the configuration must be a JSON object";
        return false;
    }
    AppConfig config;
    const auto& cloud = member(doc, "cloud");
    const auto& cdn = member(doc, "cdn");
    const auto& mailing = member(doc, "mailingList");
    // The chain stops at the first bad member, so the message names that one.
    const bool ok = readText(cloud, "apiBaseUrl", &config.cloud.apiBaseUrl, error) &&
                    readText(cloud, "clientKey", &config.cloud.clientKey, error) &&
                    readText(cloud, "webPortalUrl", &config.cloud.webPortalUrl, error) &&
                    readText(cloud, "caFile", &config.cloud.caFile, error) &&
                    readFlag(cloud, "local", &config.cloud.local, error) &&
                    readText(cdn, "baseUrl", &config.cdn.baseUrl, error) &&
                    readText(cdn, "keyPairId", &config.cdn.keyPairId, error) &&
                    readText(cdn, "privateKeyFile", &config.cdn.privateKeyFile, error) &&
                    readText(mailing, "endpoint", &config.mailingList.endpoint, error) &&
                    readText(member(doc, "analytics"), "flurryKey", &config.flurryKey, error) &&
                    readText(doc, "companionAppStoreLink", &config.companionAppStoreLink, error);
    if (!ok) return false;
    const auto& ids = member(mailing, "listIds");
    // A "listIds" that is absent or not an array leaves the list empty; inside an array, one entry
    // that is not a text refuses the configuration.
    if (ids.IsArray()) {
        for (const auto& id : ids.GetArray()) {
            if (!id.IsString()) {
                *error = "\"listIds\" must hold texts";
                return false;
            }
            config.mailingList.listIds.emplace_back(id.GetString(), id.GetStringLength());
        }
    }
    const auto& kiv = member(doc, "kiv");
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Written back to compact JSON without looking inside. An absent "kiv" is the empty object
    // here and gives "{}".
    kiv.Accept(writer);
    config.kivJson.assign(buffer.GetString(), buffer.GetSize());

    config.cloud.caFile = absoluteFrom(baseDir, config.cloud.caFile);
    config.cdn.privateKeyFile = absoluteFrom(baseDir, config.cdn.privateKeyFile);
    *out = std::move(config);
    return true;
}

void AppConfig::pointAtLocalCloud(int port, const std::string& caFile, const std::string& cdnPrivateKeyFile) {
    const std::string origin = "https://127.0.0.1:" + std::to_string(port);
    // An address that was empty becomes the bare origin, so all four point at the local port
    // afterwards.
    cloud.apiBaseUrl = withOrigin(cloud.apiBaseUrl, origin);
    cloud.webPortalUrl = withOrigin(cloud.webPortalUrl, origin);
    cdn.baseUrl = withOrigin(cdn.baseUrl, origin);
    mailingList.endpoint = withOrigin(mailingList.endpoint, origin);
    cloud.caFile = caFile;
    cdn.privateKeyFile = cdnPrivateKeyFile;
}
