#pragma once

// One local catalogue service for a whole test executable, with the build settings pointed at it:
// the shared catalogue and search clients take their base URLs once, so every test of the
// executable talks to the same port. A test executable registers it with
//     const auto* const env = testsupport::CatalogueServiceEnvironment::install();
// and reaches the running service through service(). With TestHome::whole, the Documents and
// Caches folders also stay in one temporary home for the whole executable (for suites whose
// shared objects, made once, keep their folders).

#include "support/TempDir.h"
#include "tools/CatalogueService.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class CatalogueServiceEnvironment : public ::testing::Environment {
  public:
    enum class TestHome { none, whole };

    static ::testing::Environment* install(TestHome home = TestHome::none);
    // The running service; null outside the environment's lifetime.
    static tools::CatalogueService* service();
    // For a test's set-up: trusts the service's authority and forgets the requests, overrides and
    // audio answers that earlier tests left, and serves the sample catalogue again.
    static void prepareTest();

    void SetUp() override;
    void TearDown() override;

  private:
    explicit CatalogueServiceEnvironment(TestHome home) : wantsHome_(home == TestHome::whole) {}

    bool wantsHome_;
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<tools::CatalogueService> service_;
};

} // namespace testsupport
