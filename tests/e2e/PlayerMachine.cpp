/*
 * Runs zindle as a player would, against a test cloud, with its settings, scripts and logs in a
 * scratch folder. startCloud() comes first: it settles the port and writes the settings file that
 * the program's starts are given. play() then hands a script to launch(), which expands and saves
 * it and starts the program; afterwards play() reads the log to tell which step failed and why.
 * The player's folder stays between runs, so storedSetting() and exportSessions() can look at what
 * earlier ones left. The two functions at the end prepare an account over HTTP, without the
 * program.
 */
#include "PlayerMachine.h"

#include <engine/base/LocalStorage.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would be found at every position and the loop would
// not end.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

}  // namespace

PlayerMachine::PlayerMachine(const std::string& shotsFolder) : m_cloud(std::make_unique<CloudTestServer>()) {
    m_playerDir = m_scratch.path() + "/player";
    m_home = m_scratch.path() + "/home";
    m_config = m_scratch.path() + "/zindle.json";
    m_shotsRoot = std::string(ZINDLE_BINARY_DIR) + "/" + shotsFolder;
    std::error_code error;
    // The overload with an error code keeps a failed removal from throwing.
    fs::remove_all(m_shotsRoot, error);
    fs::create_directories(m_shotsRoot);
    fs::create_directories(m_playerDir);
    fs::create_directories(m_home);
    // The packs the CDN offers are the build's own.
    const fs::path built = fs::path(ZINDLE_BINARY_DIR) / "data-cdn/TheZindle";
    // The recursive copy creates the target folder itself but not the folders above it, so the
    // parent has to exist first.
    fs::create_directories(fs::path(m_cloud->cdnFolder()).parent_path());
    fs::copy(built, m_cloud->cdnFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
}

PlayerMachine::~PlayerMachine() = default;

bool PlayerMachine::startDisplay() {
    // A display that is still running is kept, so repeated calls are harmless.
    if (m_xvfb && m_xvfb->running()) return true;
    const std::string log = m_scratch.path() + "/xvfb.log";
    // A number left in the log by an earlier server would otherwise be taken for the new display.
    fs::remove(log);
    // Xvfb picks a free display and writes its number to standard output, here the log.
    m_xvfb = std::make_unique<ZindleProcess>(
        "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!m_xvfb->start(log)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The wait also ends when Xvfb exits, so a server that cannot start does not cost the full 20
    // seconds.
    while (std::chrono::steady_clock::now() < deadline && m_xvfb->running()) {
        // Its complaints about displays already taken share the log: the number is a line of its own.
        std::istringstream lines(readWholeFile(log));
        for (std::string line; std::getline(lines, line);) {
            // all_of holds for an empty line too, so that case is excluded first. A line `99`
            // gives the display `:99`.
            if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); })) {
                m_display = ":" + line;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// An empty name means the first machine, with the same folders the constructor set; `second` gives
// `device-second/player` and `device-second/home`. Nothing is deleted on a switch, so going back
// finds the earlier files. The settings file and the cloud are shared by all devices.
void PlayerMachine::useDevice(const std::string& name) {
    const std::string root = m_scratch.path() + (name.empty() ? std::string() : "/device-" + name);
    m_playerDir = root + "/player";
    m_home = root + "/home";
    fs::create_directories(m_playerDir);
    fs::create_directories(m_home);
}

bool PlayerMachine::startCloud() {
    std::vector<std::string> args;
    // The first start leaves the port to the cloud. Later ones ask for that same port, because the
    // settings file already names it.
    if (m_port > 0) args = {"--port", std::to_string(m_port)};
    if (!m_cloud->start(args)) return false;
    if (m_port == 0) {
        m_port = m_cloud->port();
        // The settings are written once, on the first successful start, so m_kivExtra must be set
        // before then.
        writeConfig();
    }
    return m_cloud->port() == m_port;
}

void PlayerMachine::stopCloud() { m_cloud->stop(); }

// The cloud must have been started, since its address goes into the URLs. Values are pasted in
// without JSON escaping. m_kivExtra stands between two members and so must bring its own trailing
// comma, as in ` "outputIntervalMs": 100,`. The stream is a temporary, so the file is closed when
// the statement ends.
void PlayerMachine::writeConfig() {
    const std::string base = m_cloud->baseUrl();
    std::ofstream(m_config) << R"({
  "cloud": {"apiBaseUrl": ")" << base << R"(/kivcloud/v2", "clientKey": ")" << CloudTestServer::kClientKey
                            << R"(", "webPortalUrl": ")" << base << R"(/portal/", "caFile": ")" << m_cloud->caFile() << R"("},
  "cdn": {"baseUrl": ")" << base << R"(", "keyPairId": ")" << CloudTestServer::kKeyPairId << R"(", "privateKeyFile": ")"
                            << m_cloud->privateKeyFile() << R"("},
  "mailingList": {"endpoint": ")" << base << R"(/mailinglist", "listIds": ["zindleaccount"]},
  "analytics": {"flurryKey": "e2e"},
  "companionAppStoreLink": "market://details?id=com.corvane.kivcompanion",
  "kiv": {"bridge": "simulated", "profile": "calm", "seed": 7, "registryFile": "kiv-registered.txt",)" << m_kivExtra << R"(
          "sensors": [{"name": "Kiv Blue", "id": 1, "battery": 80, "version": "1.0.0"},
                      {"name": "Kiv Green", "id": 2, "battery": 60, "version": "1.0.0"}]}
}
)";
}

// play() expands the script a second time to find the failing line, so this must give the same
// text on each call.
std::string PlayerMachine::expand(const std::string& script) const {
    std::string text = script;
    replaceAll(&text, "{EMAIL}", kEmail);
    replaceAll(&text, "{PASSWORD}", kPassword);
    replaceAll(&text, "{DIR}", m_scratch.path());
    return text;
}

std::vector<std::string> PlayerMachine::arguments(const std::string& chapter, const std::string& scriptFile,
                                                  const std::vector<std::string>& extraArgs) const {
    std::vector<std::string> args = {"--headless", "--config", m_config, "--data-dir", m_playerDir, "--script",
                                     scriptFile, "--screenshots", m_shotsRoot + "/" + chapter};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
}

// The chapter's name becomes the name of the script, the log and the screenshot folder, so it must
// be usable as a file name. The caller owns the process; null means that it did not start.
std::unique_ptr<ZindleProcess> PlayerMachine::launch(const std::string& chapter, const std::string& script,
                                                     const std::vector<std::string>& extraArgs) {
    const std::string scriptFile = m_scratch.path() + "/" + chapter + ".txt";
    std::ofstream(scriptFile) << expand(script);
    // A chapter played again keeps its first place and is listed once in the journey's index.
    if (std::find(m_chapters.begin(), m_chapters.end(), chapter) == m_chapters.end()) m_chapters.push_back(chapter);
    auto environment = headlessEnvironment(m_home);
    // Both are needed: a display that was found and useDisplay switched on. Otherwise the headless
    // environment stays as it is.
    if (m_displayOn && !m_display.empty()) environment["DISPLAY"] = m_display;
    auto process = std::make_unique<ZindleProcess>(ZINDLE_EXE, arguments(chapter, scriptFile, extraArgs), environment);
    if (!process->start(m_scratch.path() + "/" + chapter + ".log")) return nullptr;
    return process;
}

PlayerMachine::Run PlayerMachine::play(const std::string& chapter, const std::string& script,
                                       const std::vector<std::string>& extraArgs, int timeoutSeconds) {
    Run run;
    run.shotsDir = m_shotsRoot + "/" + chapter;
    const std::string logFile = m_scratch.path() + "/" + chapter + ".log";
    // The messages are searched for in this log, so one from an earlier run of the chapter must be
    // gone.
    fs::remove(logFile);
    auto process = launch(chapter, script, extraArgs);
    if (!process) {
        run.message = "zindle could not be started";
        return run;
    }
    run.status = process->wait(timeoutSeconds * 1000);
    run.log = readWholeFile(logFile);
    // The script's last word: "zindle: script FILE: MESSAGE".
    const std::string marker = "zindle: script " + m_scratch.path() + "/" + chapter + ".txt: ";
    if (const size_t at = run.log.rfind(marker); at != std::string::npos) {
        const size_t start = at + marker.size();
        run.message = run.log.substr(start, run.log.find('\n', start) - start);
    } else if (run.status == -1) {
        run.message = "zindle did not end within " + std::to_string(timeoutSeconds) + " s";
    } else {
        run.message = "zindle ended with " + std::to_string(run.status) + " before the script said anything";
    }
    if (run.message.rfind("line ", 0) == 0) run.failedLine = std::atoi(run.message.c_str() + 5);
    // The step is the last "log \"step: ...\"" at or above the failing line.
    std::istringstream lines(expand(script));
    std::string line;
    // Lines are counted from 1 in the expanded text, the same text that zindle was given. With
    // failedLine at 0 the whole script is walked, and the step is its last one.
    for (int number = 1; std::getline(lines, line) && (run.failedLine == 0 || number <= run.failedLine); ++number) {
        const size_t at = line.find("log \"step: ");
        // The searched text is 11 characters long. In `log "step: sign-in"` it starts at 0 and the
        // closing quote is at 18, so 18 - 0 - 11 = 7 characters remain: `sign-in`.
        if (at != std::string::npos) run.step = line.substr(at + 11, line.rfind('"') - at - 11);
    }
    return run;
}

std::string PlayerMachine::storedSetting(const std::string& key) const {
    // LocalStorage is shared by the whole test process, so whatever it had open is closed before
    // the current device's database is read. The result is empty if that database cannot be
    // opened.
    engine::LocalStorage::close();
    std::string value;
    if (engine::LocalStorage::init(m_playerDir + "/cacheSettings.db")) engine::LocalStorage::getItem(key, &value);
    engine::LocalStorage::close();
    return value;
}

// The page is written anew on each call, so calling it after every chapter keeps it complete even
// if a later one stops the test.
void PlayerMachine::writeJourneyIndex() const {
    std::ofstream index(m_shotsRoot + "/index.html", std::ios::trunc);
    index << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zindle: a player's journey</title>\n"
             "<style>body{font-family:sans-serif;background:#223;color:#eee}figure{display:inline-block;margin:12px}"
             "img{width:384px;border:1px solid #889}h2{margin-top:28px}</style></head><body>\n"
             "<h1>Zindle: a player's journey</h1>\n";
    for (const std::string& chapter : m_chapters) {
        index << "<h2>" << chapter << "</h2>\n";
        // Each run's own page lists its shots in order, with the scene each showed.
        std::istringstream page(readWholeFile(m_shotsRoot + "/" + chapter + "/index.html"));
        std::string line;
        while (std::getline(page, line)) {
            if (line.rfind("<figure><img src=\"", 0) != 0) continue;
            // A picture's address is relative to its chapter's folder, while this page lies one
            // level higher: `shot.png` in 04-mountain becomes `04-mountain/shot.png`.
            line.insert(std::string("<figure><img src=\"").size(), chapter + "/");
            index << line << "\n";
        }
    }
    index << "</body></html>\n";
}

// Counts the current device's sessions by letting zindle export them. On false, neither output is
// touched.
bool PlayerMachine::exportSessions(int* stored, int* uploaded) {
    const std::string password = m_scratch.path() + "/password.txt";
    std::ofstream(password) << kPassword << "\n";
    const std::string csv = m_scratch.path() + "/sessions.csv";
    fs::remove(csv);
    ZindleProcess exporter(ZINDLE_EXE, {"--data-dir", m_playerDir, "--config", m_config, "--export-sessions", csv},
                           headlessEnvironment(m_home));
    // The password comes through standard input, so it does not show among the program's
    // arguments.
    exporter.setStdinFile(password);
    const std::string log = m_scratch.path() + "/export.log";
    const bool ran = exporter.start(log) && exporter.wait(60000) == 0;
    // The password file goes before the result is looked at, so a failed export does not leave it
    // behind either.
    fs::remove(password);
    if (!ran) return false;
    std::istringstream rows(readWholeFile(csv));
    std::string header, row;
    std::getline(rows, header);
    // The cloud's id is the eighth column; the earlier ones are numbers and names without commas.
    *stored = 0;
    *uploaded = 0;
    while (std::getline(rows, row)) {
        if (row.empty()) continue;
        ++*stored;
        size_t at = 0;
        // Seven steps find the seventh comma, just before the eighth column; after the first step
        // the search starts one past the last comma. A row with fewer commas ends the loop at
        // npos.
        for (int column = 0; column < 7 && at != std::string::npos; ++column) at = row.find(',', at + (column ? 1 : 0));
        // In `1,2,3,4,5,6,7,abc,9` the next character is `a`, so the session counts as uploaded;
        // in `1,2,3,4,5,6,7,,9` it is a comma and the id is empty. The size check covers a row
        // that ends at the comma.
        if (at != std::string::npos && at + 1 < row.size() && row[at + 1] != ',') ++*uploaded;
    }
    return true;
}

// Name, mobile number and country are fixed, so accounts differ in email and password alone. Both
// are pasted into the JSON as they are and must hold no quotes or backslashes.
bool registerAccount(const CloudTestServer& cloud, const std::string& email, const std::string& password) {
    auto client = cloud.client();
    const httplib::Headers headers = {{"Medable-Client-Key", CloudTestServer::kClientKey}};
    const std::string body = R"({"email":")" + email + R"(","password":")" + password +
                             R"(","name":{"first":"Ann","last":"Lee"},"mobile":"+447700900123","c_user_country":"GB"})";
    auto res = client->Post("/kivcloud/v2/accounts/register", headers, body, "application/json");
    // The result is empty when no answer came at all, so it is tested before its status is read.
    return res && res->status == 200;
}

// Signs in with the mailed code under the given fingerprint, sent as a cookie. The account must
// exist already.
bool verifyLocation(const CloudTestServer& cloud, const std::string& email, const std::string& password,
                    const std::string& fingerprint, const std::string& code) {
    auto client = cloud.client();
    const httplib::Headers headers = {{"Medable-Client-Key", CloudTestServer::kClientKey},
                                      {"Cookie", "md.fingerprint=" + fingerprint}};
    const std::string body = R"({"email":")" + email + R"(","password":")" + password +
                             R"(","location":{"verificationToken":")" + code + R"("}})";
    auto res = client->Post("/kivcloud/v2/accounts/login", headers, body, "application/json");
    // A status of 200 is not enough: the body must also contain an account object, written without
    // a space after the colon.
    return res && res->status == 200 && res->body.find("\"object\":\"account\"") != std::string::npos;
}
