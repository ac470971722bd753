/*
 * Runs a catalogue service for the tests and points the build settings' catalogue and search hosts
 * at it. SetUp publishes the started service through a file-wide pointer, prepareTest resets the
 * service through it, and TearDown undoes both, so prepareTest may be called only between the two.
 */
#include "support/CatalogueServiceEnvironment.h"

#include "catalog/ORVBuildSettings.h"
#include "core/Platform.h"

namespace testsupport {

namespace {
tools::CatalogueService* gService = nullptr;
} // namespace

::testing::Environment* CatalogueServiceEnvironment::install(TestHome home) {
    // GoogleTest takes ownership of the environment and deletes it.
    return ::testing::AddGlobalTestEnvironment(new CatalogueServiceEnvironment(home));
}

tools::CatalogueService* CatalogueServiceEnvironment::service() { return gService; }

void CatalogueServiceEnvironment::prepareTest() {
    core::Platform::setExtraTrustedCAFile(gService->caCertificateFile());
    gService->clearRequests();
    gService->clearOverrides();
    gService->clearAudio();
    gService->useSampleCatalogue();
}

void CatalogueServiceEnvironment::SetUp() {
    if (wantsHome_) {
        home_ = std::make_unique<TempHome>();
    }
    const auto compiled = ORVBuildSettings::compiled();
    tools::CatalogueService::Options options;
    options.password = compiled.catalogPassword;
    options.searchToken = compiled.searchAuthToken;
    service_ = std::make_unique<tools::CatalogueService>(options);
    ASSERT_TRUE(service_->start()) << service_->startError();
    // Reached only after a successful start: a failed ASSERT_TRUE returns from SetUp and leaves
    // the pointer null.
    gService = service_.get();
    auto settings = compiled;
    settings.catalogHost = service_->host();
    settings.searchHost = service_->host();
    ORVBuildSettings::overrideForTesting(settings);
}

void CatalogueServiceEnvironment::TearDown() {
    ORVBuildSettings::overrideForTesting(std::nullopt);
    gService = nullptr;
    service_.reset();
    home_.reset();
}

} // namespace testsupport
