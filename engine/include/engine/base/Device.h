// What the program asks of the machine it runs on: the user's language, keeping the screen awake,
// and opening a link in the desktop's browser.
//
//   if (engine::Device::getCurrentLanguage() == engine::Device::LanguageType::FRENCH) ...
//   engine::Device::setKeepScreenOn(true);   // and false once for every true
//   engine::Device::openURL("https://example.org/app");
#pragma once

#include <string>

namespace engine {

// Static services; main thread only.
class Device {
public:
    enum class LanguageType { ENGLISH, FRENCH, GERMAN, OTHER };

    // From the locale of the environment (LC_ALL, then LC_MESSAGES, then LANG) unless overridden.
    static LanguageType getCurrentLanguage();
    // The lower-case language part of the locale, such as "fr" for "fr_CH.UTF-8"; "" when unset.
    static std::string getCurrentLanguageCode();
    // A locale text ("de_DE.UTF-8", "fr") used instead of the environment; "" restores it.
    static void setLanguageOverride(std::string locale);

    // Counted: every true adds one, every false takes one away (never below zero); the screen
    // saver is held off while the count is above zero and SDL video is running.
    static void setKeepScreenOn(bool on);
    static int getKeepScreenOnCount();
    // Applies the count to SDL; the director calls it once video is up.
    static void applyScreenSaver();

    // Hands the URL, as one argument and without a shell, to the desktop's opener ("xdg-open");
    // returns whether the opener started. Text that an opener would read as an option is refused.
    static bool openURL(const std::string& url);
    // The program that opens URLs; tests point it at a recorder. "" restores "xdg-open".
    static void setUrlOpener(std::string program);
};

}  // namespace engine
