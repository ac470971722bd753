/*
 * Supplies the build settings, either the compiled values or an override that replaces them as a
 * whole. The mutex guards the override, and readers get their own copy, so a later override
 * doesn't change strings already handed out.
 */
#include "catalog/ORVBuildSettings.h"

#include "ORVBuildSettingValues.h"

#include <mutex>

namespace {

std::mutex gMutex;
std::optional<ORVBuildSettings> gOverride;

} // namespace

ORVBuildSettings ORVBuildSettings::compiled() {
    return {orv_build_settings::kCatalogHost, orv_build_settings::kCatalogPassword,
            orv_build_settings::kSearchHost, orv_build_settings::kSearchAuthToken,
            orv_build_settings::kAnalyticsApplicationKey};
}

ORVBuildSettings ORVBuildSettings::current() {
    std::lock_guard lock(gMutex);
    // compiled() takes no lock, so calling it with the mutex held can't deadlock.
    return gOverride ? *gOverride : compiled();
}

void ORVBuildSettings::overrideForTesting(std::optional<ORVBuildSettings> settings) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(settings);
}

// Each of these calls takes a fresh copy; use one current() when several values must match.
std::string ORVCatalogHost() { return ORVBuildSettings::current().catalogHost; }
std::string ORVCatalogPassword() { return ORVBuildSettings::current().catalogPassword; }
std::string ORVSearchHost() { return ORVBuildSettings::current().searchHost; }
std::string ORVSearchAuthToken() { return ORVBuildSettings::current().searchAuthToken; }
std::string ORVAnalyticsApplicationKey() { return ORVBuildSettings::current().analyticsApplicationKey; }
