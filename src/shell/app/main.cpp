// zindle: the game's entry point. Reads the command line and the configuration, then runs the game.
#include "shell/AppConfig.h"
#include "shell/CommandLine.h"
#include "shell/app/DesktopAudio.h"
#include "shell/app/DesktopDisplay.h"
#include "shell/app/DesktopFolders.h"
#include "shell/app/ExportSessions.h"
#include "shell/app/InstanceLock.h"
#include "shell/app/LocalCloud.h"
#include "shell/app/LogFile.h"
#include "shell/app/ZindleApplication.h"

#include "platform/kiv/BluezKivBridge.h"
#include "platform/kiv/KivBridgeFactory.h"
#include "platform/kiv/SerialKivBridge.h"

#include <engine/base/AppInfo.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns an unset variable into "", because building a std::string from the null that getenv()
// returns is undefined. Callers therefore treat unset and set-but-empty alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string defaultDataDir() { return DesktopFolders::fromEnvironment().data; }

// The folder holding zindle/config.json.
std::string userConfigDir() {
    return std::filesystem::path(DesktopFolders::fromEnvironment().config).parent_path().string();
}

// Success shows only in *error, which is written on failure and otherwise left alone, so the
// caller must pass it in empty. An empty file also returns "", but without an error.
std::string readTextFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot be read";
        return "";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder of the running executable ("" when /proc cannot tell).
std::string executableDir() {
    // The error_code overload reports a missing or unreadable link through the variable instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// An installed program finds its data beside itself, in ../share/zindle; a program run from its
// build folder falls back to the build's own data.
std::string builtDataDir() {
    const std::string dir = executableDir();
    if (!dir.empty()) {
        // For /usr/bin/zindle this is /usr/bin/../share/zindle, which weakly_canonical() below
        // shortens to /usr/share/zindle. The folder counts only if it holds "localisation"; a
        // missing path simply gives false.
        const std::filesystem::path installed = std::filesystem::path(dir) / ".." / "share" / "zindle";
        std::error_code error;
        if (std::filesystem::is_directory(installed / "localisation", error)) {
            return std::filesystem::weakly_canonical(installed, error).string();
        }
    }
    return ZINDLE_BUILT_DATA_DIR;
}

// Prefers the configuration beside the chosen data and falls back to the one in the source tree.
// The fallback is returned unchecked, so a missing file first shows when AppConfig::load() fails.
std::string shippedConfigFile(const std::string& dataDir) {
    const std::string installed = dataDir + "/config/zindle.json";
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error)) return installed;
    return std::string(ZINDLE_SOURCE_DATA_DIR) + "/config/zindle.json";
}

// --list-sensors: every serial port, what answers on it, and why the others cannot be used.
int listSensors(const AppConfig& config, const CommandLine& cli) {
    Corvane::KivBridgeFactory::Settings settings;
    std::string error;
    if (!Corvane::KivBridgeFactory::parseSettings(config.kivJson, settings, error) ||
        (!cli.sensor.empty() && !Corvane::KivBridgeFactory::applySensorOption(cli.sensor, settings, error))) {
        std::fprintf(stderr, "zindle: %s\n", error.c_str());
        return 2;
    }
    Corvane::SerialPorts ports;
    const auto reports = Corvane::SerialKivBridge::survey(settings.serial, ports);
    if (reports.empty()) std::printf("no serial ports found\n");
    for (const auto& report : reports) {
        std::string what = report.port.transport;
        if (!report.port.product.empty()) what += " \"" + report.port.product + "\"";
        if (report.usable) {
            std::printf("%s (%s): a skin-conductance board \"%s\", %s\n", report.port.path.c_str(), what.c_str(),
                        report.name.c_str(), report.format == "raw" ? "raw readings" : "line protocol");
        } else {
            std::printf("%s (%s): not usable: %s\n", report.port.path.c_str(), what.c_str(), report.reason.c_str());
        }
    }
    // Heart-rate straps: what BlueZ knows of, or why Bluetooth cannot be used here.
    Corvane::BluezKivBridgeSettings bluetooth = settings.bluetooth;
    bluetooth.registryFile.clear();
    Corvane::BluezKivBridge bluez(bluetooth);
    bluez.initializeKivManager(nullptr);
    const std::string unavailable = bluez.unavailableReason();
    if (!unavailable.empty()) {
        std::printf("Bluetooth: %s\n", unavailable.c_str());
    } else {
        if (!bluez.isBluetoothActive()) std::printf("Bluetooth: the adapter is switched off\n");
        const auto straps = bluez.knownDevices();
        if (straps.empty()) std::printf("Bluetooth: no heart-rate strap known yet (pair one with bluetoothctl)\n");
        for (const std::string& strap : straps) std::printf("Bluetooth: a heart-rate strap %s\n", strap.c_str());
    }
    bluez.shutdown();
    return 0;
}

// The installed CDN folder sits in the data folder; a game run from its build uses the build's.
std::string cdnFolder(const std::string& dataDir) {
    std::error_code error;
    const std::string installed = dataDir + "/cdn";
    return std::filesystem::is_directory(installed, error) ? installed : std::string(ZINDLE_BUILT_CDN_DIR);
}

// When the settings name the player's own cloud, starts it (or finds it running) and points the
// services at it. Without it the game still runs, as it would without a network.
std::unique_ptr<LocalCloud> startLocalCloud(AppConfig* config, const std::string& playerDir,
                                            const std::string& dataDir) {
    if (!config->cloud.local) return nullptr;
    LocalCloud::Options options;
    options.dir = playerDir + "/cloud";
    options.program = LocalCloud::findProgram(executableDir(), ZINDLE_BUILT_CLOUD_EXE);
    options.cdnRoot = cdnFolder(dataDir);
    options.clientKey = config->cloud.clientKey;
    options.keyPairId = config->cdn.keyPairId;
    auto cloud = std::make_unique<LocalCloud>(options);
    std::string error;
    if (!cloud->start(&error)) {
        engine::log("the player's own cloud cannot start: %s", error.c_str());
        return nullptr;
    }
    engine::log("the player's own cloud %s on https://127.0.0.1:%d (log: %s)",
                cloud->reused() ? "still runs" : "started", cloud->port(), cloud->logFile().c_str());
    config->pointAtLocalCloud(cloud->port(), cloud->keys().caFile, cloud->keys().cdnPrivateKeyFile);
    return cloud;
}

}  // namespace

int main(int argc, char** argv) {
    engine::setLogTag("zindle");
    engine::setVersionText(ZINDLE_VERSION_TEXT);
    CommandLine cli;
    std::string error;
    if (!CommandLine::parse(argc, argv, &cli, &error)) {
        std::fprintf(stderr, "zindle: %s\n%s", error.c_str(), CommandLine::usage().c_str());
        return 2;
    }
    // The game's files are looked up by full path: a folder given relative to here would be read
    // through the data search paths instead, and a downloaded pack could not be installed.
    if (!cli.dataDir.empty()) {
        std::error_code absoluteError;
        const std::filesystem::path absolute = std::filesystem::absolute(cli.dataDir, absoluteError);
        if (!absoluteError) cli.dataDir = absolute.lexically_normal().string();
    }
    // A recording named relative to here is read from here, not through the data search paths.
    if (cli.sensor.rfind("replay:", 0) == 0) {
        std::error_code absoluteError;
        const std::filesystem::path absolute = std::filesystem::absolute(cli.sensor.substr(7), absoluteError);
        if (!absoluteError) cli.sensor = "replay:" + absolute.lexically_normal().string();
    }
    if (cli.help) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cli.version) {
        std::printf("zindle %s\n", engine::versionText().c_str());
        return 0;
    }

    if (!cli.exportSessions.empty()) {
        std::string password;
        if (!ExportSessions::readPassword("Password of the account: ", &password)) {
            std::fprintf(stderr, "zindle: no password given; nothing was written\n");
            return 1;
        }
        const auto result = ExportSessions::run(cli.dataDir.empty() ? defaultDataDir() : cli.dataDir,
                                                cli.exportSessions, password);
        std::fill(password.begin(), password.end(), '\0');
        if (!result.ok) {
            std::fprintf(stderr, "zindle: %s\n", result.error.c_str());
            return 1;
        }
        std::printf("zindle: %d sessions written to %s\n", result.sessions, cli.exportSessions.c_str());
        return 0;
    }

    // A script with a wrong line is refused before anything starts.
    std::vector<ScriptPlayer::Step> script;
    if (!cli.scriptFile.empty()) {
        const std::string text = readTextFile(cli.scriptFile, &error);
        if (!error.empty() || !ScriptPlayer::parse(text, &script, &error)) {
            std::fprintf(stderr, "zindle: %s: %s\n", cli.scriptFile.c_str(), error.c_str());
            return 2;
        }
    }

    // A desktop's habits: one copy per data folder, a window or a clear word why not, a log on disk.
    const DesktopFolders folders = DesktopFolders::fromEnvironment();
    std::string moveNote;
    const bool oldDataMoved = !cli.dataDir.empty() || folders.moveOldData(&moveNote);
    const std::string playerDir = cli.dataDir.empty() ? folders.data : cli.dataDir;
    if (!cli.headless && !DesktopDisplay::present()) {
        std::fprintf(stderr, "zindle: %s", DesktopDisplay::missingMessage().c_str());
        return 2;
    }
    // Until the game takes it as "show your window", a second start's signal must not end us.
    std::signal(InstanceLock::raiseSignal(), SIG_IGN);
    InstanceLock lock(playerDir);
    if (!lock.acquire()) {
        if (!lock.error().empty()) {
            std::fprintf(stderr, "zindle: %s\n", lock.error().c_str());
        } else {
            const bool raised = lock.askHolderToRaise();
            std::fprintf(stderr, "zindle: Zindle is already running for %s%s\n", playerDir.c_str(),
                         raised ? "; its window is brought to the front" : "");
        }
        return 1;
    }
    LogFile::install(folders.state + "/zindle.log", "zindle");
    DesktopAudio::silenceWhenNoDevice();
    if (!moveNote.empty()) engine::log("%s", moveNote.c_str());
    if (!oldDataMoved) return 1;

    AppConfig config;
    const std::string dataDir = builtDataDir();
    const std::string configPath = AppConfig::locate(cli.configPath, environment("ZINDLE_CONFIG"), userConfigDir(),
                                                     shippedConfigFile(dataDir));
    if (!AppConfig::load(configPath, &config, &error)) {
        std::fprintf(stderr, "zindle: %s\n", error.c_str());
        return 2;
    }

    if (cli.listSensors) return listSensors(config, cli);

    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(dataDir);
    files.setWritablePath(playerDir);
    engine::log("configuration from %s, data from %s, player files in %s", config.sourcePath.c_str(),
                dataDir.c_str(), files.getWritablePath().c_str());
    std::unique_ptr<LocalCloud> cloud = startLocalCloud(&config, playerDir, dataDir);
    ZindleApplication::setWindowPlacementFile(folders.state + "/window");
    ZindleApplication app(cli, config);
    if (!cli.scriptFile.empty()) app.playScript(std::move(script));
    const int status = app.run();
    if (cloud) cloud->stop();
    return status;
}
