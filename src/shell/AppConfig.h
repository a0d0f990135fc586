// The program's configuration: the build's service settings, read once at start and handed out.
//
//   AppConfig config;
//   std::string error;
//   if (!AppConfig::load(AppConfig::locate(cliPath, envPath, userConfigDir, shippedPath), &config, &error)) ...
//   config.cloud.apiBaseUrl
#pragma once

#include <string>
#include <vector>

// Settings of the outside services and of the platform stand-ins. Paths are absolute after loading.
struct AppConfig {
    struct Cloud {
        std::string apiBaseUrl;
        std::string clientKey;
        std::string webPortalUrl;
        std::string caFile;
        // The player's own zindle-cloud, which the game starts: the addresses then keep only their paths.
        bool local = false;
    } cloud;
    struct Cdn {
        std::string baseUrl;
        std::string keyPairId;
        std::string privateKeyFile;
    } cdn;
    struct MailingList {
        std::string endpoint;
        std::vector<std::string> listIds;
    } mailingList;
    std::string flurryKey;
    std::string companionAppStoreLink;
    // The sensor bridge's own members, kept as JSON text for the bridge to read.
    std::string kivJson = "{}";
    // The file the settings came from.
    std::string sourcePath;

    // The first configuration file that exists, in order: the command line's, the environment's,
    // the user's config directory's "zindle/config.json", the shipped defaults. "" when none does.
    static std::string locate(const std::string& commandLinePath, const std::string& environmentPath,
                              const std::string& userConfigDir, const std::string& shippedPath);

    // Reads `path`; relative paths inside are taken from the file's folder. On failure `error`
    // says why and `out` is left untouched.
    static bool load(const std::string& path, AppConfig* out, std::string* error);
    static bool parse(const std::string& text, const std::string& baseDir, AppConfig* out, std::string* error);

    // Points every service at https://127.0.0.1:port (each address keeps its path), trusting
    // `caFile` and signing CDN URLs with `cdnPrivateKeyFile`.
    void pointAtLocalCloud(int port, const std::string& caFile, const std::string& cdnPrivateKeyFile);
};
