/*
 * Answers questions about the device, system and user from one settings record that setters can
 * change at run time. Language, locale and time zone have no stored default: unless one was set,
 * they are worked out from the environment at each call, so a later change of a variable shows.
 * One mutex guards the whole record, and getters return copies, so no caller holds a reference
 * into it.
 */
#include "core/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace core {

namespace {

constexpr double kDefaultScale = 2.0;
constexpr double kDefaultFoundationVersion = 1047.20; // the iOS 7.0 system
constexpr double kDefaultBackgroundTimeLimit = 600.0;
constexpr double kDefaultDownloadStallTimeLimit = 60.0;

// An empty optional means that nothing was set. The getter then turns to the environment or a
// built-in default, except for caFile, where the empty value itself is the answer. Because the
// defaults stand here, a fresh Settings is all that a reset needs.
struct Settings {
    double scale = kDefaultScale;
    double foundationVersion = kDefaultFoundationVersion;
    double backgroundTimeLimit = kDefaultBackgroundTimeLimit;
    double downloadStallTimeLimit = kDefaultDownloadStallTimeLimit;
    double keyboardHeight = 0;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::string> locale;
    std::optional<std::string> timeZone;
    std::optional<std::filesystem::path> caFile;
    std::optional<std::filesystem::path> resources;
    std::optional<std::string> urlOpener;
    bool twitterAccount = true;
};

// Not recursive: code that holds it must not call the public getters, which lock it themselves.
std::mutex gMutex;
Settings gSettings;

// Turns a POSIX locale name into a language tag: "pt_BR.UTF-8" loses its encoding and becomes
// "pt-BR". The empty string means that the name states no language.
std::string languageFromLocale(std::string locale) {
    // The cut comes before the test for "C", so that "C.UTF-8" also counts as no language.
    if (const auto cut = locale.find_first_of(".@"); cut != std::string::npos) {
        locale.resize(cut);
    }
    for (auto& c : locale) {
        if (c == '_') {
            c = '-';
        }
    }
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    return locale;
}

// Gives at least one language. LANGUAGE is a list in order of preference, so "de:C:fr_CA" gives
// "de" and "fr-CA"; the other variables are looked at only if it yields nothing.
std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> out;
    const char* list = std::getenv("LANGUAGE");
    if (list != nullptr && list[0] != '\0') {
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ':')) {
            if (auto lang = languageFromLocale(item); !lang.empty()) {
                out.push_back(lang);
            }
        }
    }
    if (out.empty()) {
        for (const char* var : {"LC_ALL", "LANG"}) {
            const char* v = std::getenv(var);
            if (v != nullptr && v[0] != '\0') {
                if (auto lang = languageFromLocale(v); !lang.empty()) {
                    out.push_back(lang);
                }
                // The first variable that is set decides even when it names no language: LC_ALL=C
                // with LANG=fr_FR ends in "en", since LC_ALL overrides LANG.
                break;
            }
        }
    }
    if (out.empty()) {
        out.push_back("en");
    }
    return out;
}

// An empty variable counts as unset, as POSIX has it for the locale variables.
const char* nonEmptyVariable(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

// Keeps the underscore form, unlike the language tags: "de_DE.UTF-8" gives "de_DE". LC_TIME stands
// between the other two because the locale serves to format dates.
std::string localeFromEnvironment() {
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        if ((value = nonEmptyVariable(var)) != nullptr) {
            break;
        }
    }
    std::string locale = value != nullptr ? value : "";
    if (const auto cut = locale.find_first_of(".@"); cut != std::string::npos) {
        locale.resize(cut);
    }
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        // ICU's name for the plain, unchanging English forms, the nearest match to the "C" locale.
        return "en_US_POSIX";
    }
    return locale;
}

std::string timeZoneFromEnvironment() {
    const char* tz = nonEmptyVariable("TZ");
    if (tz == nullptr) {
        return {};
    }
    // POSIX allows a colon before the zone, so ":Europe/Paris" gives "Europe/Paris". With TZ unset
    // or empty the result is empty and names no zone.
    return tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
}

} // namespace

double Platform::screenScale() {
    std::lock_guard lock(gMutex);
    return gSettings.scale;
}

void Platform::setScreenScale(double scale) {
    std::lock_guard lock(gMutex);
    gSettings.scale = scale;
}

double Platform::foundationVersionNumber() {
    std::lock_guard lock(gMutex);
    return gSettings.foundationVersion;
}

void Platform::setFoundationVersionNumber(double number) {
    std::lock_guard lock(gMutex);
    gSettings.foundationVersion = number;
}

// Compares whole numbers: the default 1047.20 becomes 1047 and passes, while 993.9 becomes 993 and
// does not. The mutex is taken inside foundationVersionNumber().
bool Platform::isIOS7OrLater() { return std::floor(foundationVersionNumber()) > 993; }

// Follows the version number that was set, but knows just two answers: 1047.20 gives "7.0" and
// 993.0 gives "6.1".
std::string Platform::systemVersion() { return isIOS7OrLater() ? "7.0" : "6.1"; }

std::string Platform::deviceModel() { return "iPhone"; }

std::string Platform::executableName() { return "orvalo"; }

std::string Platform::bundleVersion() { return "1.0"; }

std::vector<std::string> Platform::preferredLanguages() {
    {
        std::lock_guard lock(gMutex);
        // A list that was set is returned as it is, even an empty one; the fallback to "en"
        // belongs to the environment path only.
        if (gSettings.languages) {
            return *gSettings.languages;
        }
    }
    return languagesFromEnvironment();
}

void Platform::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    std::lock_guard lock(gMutex);
    gSettings.languages = std::move(languages);
}

std::string Platform::localeIdentifier() {
    {
        std::lock_guard lock(gMutex);
        // A set identifier is not normalised: an encoding suffix or the name "C" would come back
        // unchanged, whereas the environment path removes or replaces them.
        if (gSettings.locale) {
            return *gSettings.locale;
        }
    }
    return localeFromEnvironment();
}

// Passing nullopt takes the override away, and the next call reads the environment again. The
// languages and the time zone work the same way.
void Platform::setLocaleIdentifier(std::optional<std::string> identifier) {
    std::lock_guard lock(gMutex);
    gSettings.locale = std::move(identifier);
}

std::string Platform::timeZoneName() {
    {
        std::lock_guard lock(gMutex);
        if (gSettings.timeZone) {
            return *gSettings.timeZone;
        }
    }
    return timeZoneFromEnvironment();
}

void Platform::setTimeZoneName(std::optional<std::string> name) {
    std::lock_guard lock(gMutex);
    gSettings.timeZone = std::move(name);
}

double Platform::backgroundTimeLimit() {
    std::lock_guard lock(gMutex);
    return gSettings.backgroundTimeLimit;
}

void Platform::setBackgroundTimeLimit(double seconds) {
    std::lock_guard lock(gMutex);
    gSettings.backgroundTimeLimit = seconds;
}

double Platform::downloadStallTimeLimit() {
    std::lock_guard lock(gMutex);
    return gSettings.downloadStallTimeLimit;
}

void Platform::setDownloadStallTimeLimit(double seconds) {
    std::lock_guard lock(gMutex);
    gSettings.downloadStallTimeLimit = seconds;
}

double Platform::keyboardHeight() {
    std::lock_guard lock(gMutex);
    return gSettings.keyboardHeight;
}

void Platform::setKeyboardHeight(double height) {
    std::lock_guard lock(gMutex);
    // Keeps the height finite and at least 0: -20, NaN and infinity all become 0. The finite test
    // is needed since std::max(0.0, height) would let infinity through.
    gSettings.keyboardHeight = std::isfinite(height) ? std::max(0.0, height) : 0.0;
}

std::optional<std::filesystem::path> Platform::extraTrustedCAFile() {
    std::lock_guard lock(gMutex);
    return gSettings.caFile;
}

void Platform::setExtraTrustedCAFile(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(gMutex);
    gSettings.caFile = std::move(file);
}

std::filesystem::path Platform::resourceDirectory() {
    std::lock_guard lock(gMutex);
    // ORV_DEFAULT_RESOURCE_DIR is a macro that the build must define as a path.
    return gSettings.resources.value_or(std::filesystem::path(ORV_DEFAULT_RESOURCE_DIR));
}

void Platform::setResourceDirectory(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(gMutex);
    gSettings.resources = std::move(folder);
}

std::string Platform::urlOpenerCommand() {
    std::lock_guard lock(gMutex);
    return gSettings.urlOpener.value_or("xdg-open");
}

void Platform::setURLOpenerCommand(std::optional<std::string> command) {
    std::lock_guard lock(gMutex);
    gSettings.urlOpener = std::move(command);
}

bool Platform::isTwitterAccountSetUp() {
    std::lock_guard lock(gMutex);
    return gSettings.twitterAccount;
}

void Platform::setTwitterAccountSetUp(bool setUp) {
    std::lock_guard lock(gMutex);
    gSettings.twitterAccount = setUp;
}

void Platform::resetToDefaults() {
    std::lock_guard lock(gMutex);
    // Replaces the whole record under one lock, so no other thread sees a mix of old and default
    // values. The overrides become empty again, which puts the environment back in charge of
    // language, locale and zone.
    gSettings = Settings{};
}

} // namespace core
