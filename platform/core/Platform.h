#pragma once

// Settings of the platform the application runs on: what the phone platform would report about
// itself (screen scale, system version, device model, the application's name and version, the
// user's preferred languages, the locale and time zone of dates, how long the application may run in the
// background, the folder of its resources, the on-screen keyboard's height) and the trust settings of TLS
// connections. The application reads the defaults; tests change them through the setters. Read from any
// thread; set during set-up.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core {

class Platform {
  public:
    // The main screen's scale: 2.0 by default.
    static double screenScale();
    static void setScreenScale(double scale);

    // The Foundation version number. From 993 on (rounded down: greater than 993) the system
    // behaves as iOS 7 and later; the default is such a system.
    static double foundationVersionNumber();
    static void setFoundationVersionNumber(double number);
    static bool isIOS7OrLater();

    static std::string systemVersion();  // "7.0" by default
    static std::string deviceModel();    // "iPhone"
    static std::string executableName(); // "orvalo"
    static std::string bundleVersion();  // the project's version, "1.0"

    // The user's preferred languages in order, from LANGUAGE (a colon-separated list), else
    // LC_ALL, else LANG: "fr_FR.UTF-8" gives "fr-FR"; "C", "POSIX" or nothing gives "en".
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

    // The locale that dates are formatted in, as an ICU locale identifier: from LC_ALL, else
    // LC_TIME, else LANG ("en_US.UTF-8" gives "en_US"); "C", "POSIX" or nothing gives "en_US_POSIX".
    static std::string localeIdentifier();
    static void setLocaleIdentifier(std::optional<std::string> identifier);

    // The time zone that dates are shown in: an Olson name ("Europe/Paris") from TZ (a leading
    // ":" dropped), or the empty text for the system's own zone when TZ is not set.
    static std::string timeZoneName();
    static void setTimeZoneName(std::optional<std::string> name);

    // How long the application's background tasks may run after it enters the background before
    // the platform expires them, in seconds: 600 by default.
    static double backgroundTimeLimit();
    static void setBackgroundTimeLimit(double seconds);

    // How long a file download may go without receiving a byte before it fails, in seconds of the
    // main run loop's clock: 60 by default.
    static double downloadStallTimeLimit();
    static void setDownloadStallTimeLimit(double seconds);
    // The height of the on-screen keyboard in points, shown across the bottom of the screen while
    // a text responder is first: 0 by default (a hardware keyboard, nothing on the screen).
    static double keyboardHeight();
    static void setKeyboardHeight(double height);

    // An extra certificate authority (PEM file) trusted beside the system's bundle.
    static std::optional<std::filesystem::path> extraTrustedCAFile();
    static void setExtraTrustedCAFile(std::optional<std::filesystem::path> file);

    // The folder of the application's resources (the images it names): the project's resources/
    // folder by default; tests may point it at a folder of their own (none: the default).
    static std::filesystem::path resourceDirectory();
    static void setResourceDirectory(std::optional<std::filesystem::path> folder);

    // The desktop's opener of web addresses, run with the address as its one argument: "xdg-open"
    // by default (found on PATH); tests point it at a script of their own (none: the default).
    static std::string urlOpenerCommand();
    static void setURLOpenerCommand(std::optional<std::string> command);
    // Whether the user has a Twitter account set up for sharing: yes by default; tests set no.
    static bool isTwitterAccountSetUp();
    static void setTwitterAccountSetUp(bool setUp);

    // Back to the defaults; tests call this in their tear-down.
    static void resetToDefaults();
};

} // namespace core
