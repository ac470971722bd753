// The local catalogue service as a program: serves the sample catalogue over HTTPS on 127.0.0.1
// until it is interrupted. The catalogue password and the search token it expects are those the
// application of the same build was built with, unless the environment names others
// (ORVALO_SERVICE_PASSWORD, ORVALO_SERVICE_SEARCH_TOKEN); they are never printed.

#include "catalog/ORVBuildSettings.h"
#include "tools/CatalogueService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    tools::CatalogueService::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--catalogue") == 0 && i + 1 < argc) {
            options.catalogueFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--catalogue FILE]\n", argv[0]);
            return 2;
        }
    }
    const ORVBuildSettings built = ORVBuildSettings::compiled();
    const char* password = environment("ORVALO_SERVICE_PASSWORD");
    const char* token = environment("ORVALO_SERVICE_SEARCH_TOKEN");
    options.password = password != nullptr ? password : built.catalogPassword;
    options.searchToken = token != nullptr ? token : built.searchAuthToken;

    // The signals are taken synchronously by this thread; the service's threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tools::CatalogueService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "cannot start the catalogue service: %s\n", service.startError().c_str());
        return 1;
    }
    std::printf("Catalogue service at %s\n", service.baseURL().c_str());
    std::printf("Certificate authority: %s\n", service.caCertificateFile().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
