#include "shell/app/ExportSessions.h"

#include "storage/KivSession.h"
#include "storage/SessionArchive.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace ExportSessions {

namespace {

// One session as both writers need it: already translated from the database's columns, so toCsv
// and toJson differ only in layout.
struct Row {
    std::int64_t startTime = 0;
    std::int64_t duration = 0;
    std::int64_t score = 0;
    std::int64_t relax = 0, stress = 0, steady = 0;
    std::string sessionLength;
    std::string cloudId;
    std::vector<Medable::KivSession::KivEvent> events;
};

// Takes seconds since 1970, so 0 gives "1970-01-01T00:00:00Z". The result is empty when the time
// cannot be expressed as a calendar date.
std::string isoUtc(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&t, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string lengthName(int stored) {
    if (stored == 0) return "short";
    if (stored == 1) return "medium";
    if (stored == 2) return "long";
    return "";
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        // Doubles an inner quote, as CSV readers expect: a"b,c becomes "a""b,c".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string toCsv(const std::vector<Row>& rows) {
    std::string out =
        "start_time_utc,duration_ms,score,relax_events,stress_events,steady_events,session_length,cloud_id,note,events\n";
    for (const Row& row : rows) {
        std::string events;
        for (const auto& event : row.events) {
            // Events at 1200 ms of kind 1 and 3400 ms of kind 2 become "1200:1;3400:2". Neither
            // separator is a comma, so the field needs no quoting.
            if (!events.empty()) events += ';';
            events += std::to_string(event.timestamp) + ":" + std::to_string(event.eventNum);
        }
        // The order must follow the header line above. Only the cloud id goes through csvField,
        // since the other fields are numbers, dates or fixed words. The two commas after it
        // enclose the empty note column.
        out += isoUtc(row.startTime) + "," + std::to_string(row.duration) + "," + std::to_string(row.score) + "," +
               std::to_string(row.relax) + "," + std::to_string(row.stress) + "," + std::to_string(row.steady) + "," +
               row.sessionLength + "," + csvField(row.cloudId) + ",," + events + "\n";
    }
    return out;
}

// The keys repeat the CSV header's names, so a column added to one belongs in the other. No
// sessions give an empty array.
std::string toJson(const std::vector<Row>& rows) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const Row& row : rows) {
        writer.StartObject();
        writer.Key("start_time_utc");
        writer.String(isoUtc(row.startTime).c_str());
        writer.Key("duration_ms");
        writer.Int64(row.duration);
        writer.Key("score");
        writer.Int64(row.score);
        writer.Key("relax_events");
        writer.Int64(row.relax);
        writer.Key("stress_events");
        writer.Int64(row.stress);
        writer.Key("steady_events");
        writer.Int64(row.steady);
        writer.Key("session_length");
        writer.String(row.sessionLength.c_str());
        writer.Key("cloud_id");
        writer.String(row.cloudId.c_str());
        writer.Key("note");
        writer.String("");
        writer.Key("events");
        writer.StartArray();
        for (const auto& event : row.events) {
            writer.StartObject();
            writer.Key("ms");
            writer.Int(event.timestamp);
            writer.Key("kind");
            writer.Int(event.eventNum);
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes beside the target, then renames over it: the export is whole or absent.
bool writeWhole(const std::string& path, const std::string& content, std::string* error) {
    // The temporary file lies in the target's own directory, hence on the same file system, which
    // rename needs to replace the target in one step.
    const std::string temporary = path + ".part";
    // Mode 0600 gives a newly created file to its owner alone, and the rename carries that mode
    // over to the export. O_TRUNC clears what an interrupted run may have left.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot write " + path;
        return false;
    }
    size_t written = 0;
    while (written < content.size()) {
        // write may take fewer bytes than it was offered, so each round continues from `written`.
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    // The data is forced to disk before the rename, so that the final name does not point at
    // content that a power cut could still lose.
    const bool ok = written == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

Result run(const std::string& writableDir, const std::string& outputPath, const std::string& password) {
    Result result;
    const bool csv = endsWith(outputPath, ".csv");
    if (!csv && !endsWith(outputPath, ".json")) {
        result.error = "the export file must end in .csv or .json";
        return result;
    }
    std::vector<SessionArchive::Entry> stored;
    if (!SessionArchive::read(writableDir, password, &stored, &result.error)) return result;
    std::vector<Row> sessions;
    for (const SessionArchive::Entry& entry : stored) {
        Row row;
        row.startTime = entry.startTime;
        row.duration = entry.duration;
        row.score = entry.score;
        row.relax = entry.relax;
        row.stress = entry.stress;
        row.steady = entry.steady;
        row.sessionLength = lengthName(entry.sessionLength);
        row.cloudId = entry.cloudId;
        row.events = entry.events;
        sessions.push_back(std::move(row));
    }
    if (!writeWhole(outputPath, csv ? toCsv(sessions) : toJson(sessions), &result.error)) return result;
    result.ok = true;
    result.sessions = int(sessions.size());
    return result;
}

bool readPassword(const std::string& prompt, std::string* password) {
    password->clear();
    // Opens the controlling terminal directly, so the prompt works even while standard input or
    // output is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty >= 0 && ::isatty(tty)) {
        (void)!::write(tty, prompt.data(), prompt.size());
        termios saved{};
        const bool canHide = ::tcgetattr(tty, &saved) == 0;
        if (canHide) {
            termios quiet = saved;
            // Turns off only the echo. The terminal still collects a whole line, so backspace
            // works and the reads below start to return after Enter. TCSAFLUSH also drops keys
            // typed before the prompt.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(tty, TCSAFLUSH, &quiet);
        }
        char c = 0;
        bool gotLine = false;
        while (::read(tty, &c, 1) == 1) {
            if (c == '\n' || c == '\r') {
                gotLine = true;
                break;
            }
            password->push_back(c);
        }
        // Restores the saved settings; otherwise the user's shell would go on without echo. The
        // line break written next stands in for the Enter that was not shown.
        if (canHide) ::tcsetattr(tty, TCSAFLUSH, &saved);
        (void)!::write(tty, "\n", 1);
        ::close(tty);
        // A bare Enter counts as read and returns true with an empty password, which run() then
        // refuses. Input that ends before any character returns false.
        return gotLine || !password->empty();
    }
    if (tty >= 0) ::close(tty);
    // No terminal (a script): the first line of standard input.
    if (!std::getline(std::cin, *password)) return false;
    // getline strips only the '\n', so a line ending in "\r\n" would leave a '\r' that makes the
    // password wrong.
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return true;
}

}  // namespace ExportSessions
