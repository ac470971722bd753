// The build settings: their compiled form and the test override. Values are compared without
// printing them (they are secrets), so the checks use EXPECT_TRUE on comparisons.

#include "catalog/ORVBuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// The characters are taken as unsigned char because the cctype functions are undefined for
// negative values other than EOF. An empty string passes, so callers check the size or emptiness
// as well.
bool all(const std::string& s, int (*predicate)(int)) {
    return std::all_of(s.begin(), s.end(), [&](unsigned char c) { return predicate(c) != 0; });
}

TEST(ORVBuildSettingsTest, CompiledValuesHaveTheirForm) {
    const auto s = ORVBuildSettings::compiled();
    EXPECT_FALSE(s.catalogHost.empty());
    EXPECT_FALSE(s.searchHost.empty());
    EXPECT_TRUE(s.catalogPassword.size() == 14 && all(s.catalogPassword, std::isalnum));
    EXPECT_TRUE(s.searchAuthToken.size() == 20 && all(s.searchAuthToken, std::isalpha));
    EXPECT_TRUE(!s.analyticsApplicationKey.empty() && all(s.analyticsApplicationKey, std::isalnum));
}

TEST(ORVBuildSettingsTest, TheTestOverrideReplacesEverySettingUntilCleared) {
    // Read before the override is set, to have the values that must return once it is cleared.
    const auto compiled = ORVBuildSettings::compiled();
    // The fields are filled by position: catalogue host and password, search host and token, then
    // the analytics key.
    ORVBuildSettings::overrideForTesting(ORVBuildSettings{"127.0.0.1:40001", "Pw0000000000Pw",
                                                          "127.0.0.1:40002", "TokenTokenTokenToken", "Key1"});
    EXPECT_EQ(ORVCatalogHost(), "127.0.0.1:40001");
    EXPECT_EQ(ORVSearchHost(), "127.0.0.1:40002");
    EXPECT_TRUE(ORVCatalogPassword() == "Pw0000000000Pw");
    EXPECT_TRUE(ORVSearchAuthToken() == "TokenTokenTokenToken");
    EXPECT_TRUE(ORVAnalyticsApplicationKey() == "Key1");

    // The checks above do not stop the test when they fail, so this line is still reached and the
    // override does not stay behind for later tests.
    ORVBuildSettings::overrideForTesting(std::nullopt);
    EXPECT_EQ(ORVCatalogHost(), compiled.catalogHost);
    EXPECT_TRUE(ORVCatalogPassword() == compiled.catalogPassword);
    EXPECT_TRUE(ORVSearchAuthToken() == compiled.searchAuthToken);
}

} // namespace
