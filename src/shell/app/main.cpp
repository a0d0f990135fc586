// zindle: the game's entry point. Reads the command line and the configuration, then runs the game.
#include "shell/AppConfig.h"
#include "shell/CommandLine.h"
#include "shell/app/ExportSessions.h"
#include "shell/app/ZindleApplication.h"

#include "platform/kiv/KivBridgeFactory.h"
#include "platform/kiv/SerialKivBridge.h"

#include <engine/base/AppInfo.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string defaultDataDir() {
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        base = home.empty() ? std::string("/tmp") : home + "/.local/share";
    }
    return base + "/zindle";
}

std::string userConfigDir() {
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty()) return xdg;
    const std::string home = environment("HOME");
    return home.empty() ? "" : home + "/.config";
}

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
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// An installed program finds its data beside itself, in ../share/zindle; a program run from its
// build folder falls back to the build's own data.
std::string builtDataDir() {
    const std::string dir = executableDir();
    if (!dir.empty()) {
        const std::filesystem::path installed = std::filesystem::path(dir) / ".." / "share" / "zindle";
        std::error_code error;
        if (std::filesystem::is_directory(installed / "localisation", error)) {
            return std::filesystem::weakly_canonical(installed, error).string();
        }
    }
    return ZINDLE_BUILT_DATA_DIR;
}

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
    return 0;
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
    files.setWritablePath(cli.dataDir.empty() ? defaultDataDir() : cli.dataDir);
    engine::log("configuration from %s, data from %s, player files in %s", config.sourcePath.c_str(),
                dataDir.c_str(), files.getWritablePath().c_str());
    ZindleApplication app(cli, config);
    if (!cli.scriptFile.empty()) app.playScript(std::move(script));
    return app.run();
}
