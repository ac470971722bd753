// orvalo-tour FOLDER: runs the application without a display against a catalogue service of its
// own (the sample catalogue on a free port of 127.0.0.1, trusted and reached through the
// platform's development settings, as the run command does), takes the tour through its screens
// and writes them into FOLDER as PNG files at the screen's scale of 2. The application keeps its
// library and caches in a home folder of its own, removed at the end, and the screens show the
// same day, time and language wherever they are made. Exits with 0 when every screen was written,
// 1 otherwise.

#include "catalog/ORVBuildSettings.h"
#include "core/Date.h"
#include "core/Platform.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "net/NetworkThread.h"
#include "shell/ORVAppDelegate.h"
#include "tools/CatalogueService.h"
#include "tour/Tour.h"
#include "ui/Application.h"
#include "ui/DesktopShell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// 9:41 in the morning in New York, a week after the newest mixtape of the sample catalogue.
constexpr double kTourDate = 1384267260;

bool isThisMachine(const std::string& host) { return host.substr(0, host.find(':')) == "127.0.0.1"; }

// "host[:port]" to the redirect of its connections to the service's port.
std::string redirectTo(const std::string& host, int port) {
    const auto colon = host.find(':');
    const std::string name = host.substr(0, colon);
    const std::string hostPort = colon == std::string::npos ? "443" : host.substr(colon + 1);
    return name + ":" + hostPort + ":127.0.0.1:" + std::to_string(port);
}

// A home folder of the tour's own, so that the user's library and caches stay as they are.
std::filesystem::path makeHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-tour-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const std::filesystem::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    return home;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const ORVBuildSettings settings = ORVBuildSettings::compiled();
    if (!isThisMachine(settings.catalogHost) || !isThisMachine(settings.searchHost)) {
        std::fprintf(stderr, "This build's catalogue is %s, not the local service: no tour.\n",
                     settings.catalogHost.c_str());
        return 1;
    }
    const std::filesystem::path home = makeHome();
    if (home.empty()) {
        std::perror("cannot make the tour's home folder");
        return 1;
    }

    // Nothing is heard: the player's audio goes to a null output, and no sound device is opened.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    media::AudioOutput::setFactory([] { return std::make_unique<media::NullAudioOutput>(); });
    core::Platform::setScreenScale(2);
    core::Platform::setLocaleIdentifier("en_US");
    core::Platform::setTimeZoneName("America/New_York");
    core::Date::setNowForTesting(core::Date{kTourDate});

    int status = 1;
    {
        tools::CatalogueService::Options options;
        options.password = settings.catalogPassword;
        options.searchToken = settings.searchAuthToken;
        tools::CatalogueService service(options);
        if (!service.start()) {
            std::fprintf(stderr, "cannot start the catalogue service: %s\n", service.startError().c_str());
        } else {
            core::Platform::setExtraTrustedCAFile(service.caCertificateFile());
            core::Platform::setConnectionRedirects({redirectTo(settings.catalogHost, service.port()),
                                                    redirectTo(settings.searchHost, service.port())});
            std::string reason;
            auto shell = ui::DesktopShell::open({"offscreen"}, reason);
            if (!shell) {
                std::fprintf(stderr, "no window: %s\n", reason.c_str());
            } else {
                shell->install();
                Tour tour(*shell, service, folder);
                tour.start();
                const int ended = ui::applicationMain<ORVAppDelegate>(argc, argv);
                net::NetworkThread::stopShared();
                status = ended == 0 && tour.succeeded() ? 0 : 1;
            }
            service.stop();
        }
    }
    std::filesystem::remove_all(home, error);
    return status;
}
