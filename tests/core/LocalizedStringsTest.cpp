/*
 * Checks how a text is looked up in the translation table of the user's language. Each test points
 * Platform at a temporary resource folder, writes the tables it needs as property lists under
 * "<language>.lproj", sets the preferred languages and then asks for texts. The first language
 * with a readable table decides alone, and a text it cannot translate comes back unchanged.
 */
#include "core/LocalizedStrings.h"
#include "core/Files.h"
#include "core/Platform.h"
#include "core/PropertyList.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class LocalizedStringsTest : public ::testing::Test {
  protected:
    void SetUp() override { core::Platform::setResourceDirectory(dir_.path()); }
    // Runs before dir_ is destroyed, so Platform no longer points at the temporary folder when the
    // folder's owner goes away.
    void TearDown() override { core::Platform::resetToDefaults(); }

    void writeTable(const std::string& folder, core::plist::Dictionary texts) {
        std::filesystem::create_directories(dir_ / folder);
        // A failed ASSERT leaves just this helper, not the calling test, and it needs the function
        // to return void.
        ASSERT_TRUE(core::plist::writeFile(dir_ / folder / "Localizable.strings", core::plist::Value(texts)));
    }

    testsupport::TempDir dir_;
};

TEST_F(LocalizedStringsTest, WithoutTablesEveryTextStandsAsItIs) {
    core::Platform::setPreferredLanguages(std::vector<std::string>{"fr-FR", "en"});
    EXPECT_EQ(core::localizedString("New Releases"), "New Releases");
    EXPECT_EQ(core::localizedString(""), "");
}

TEST_F(LocalizedStringsTest, TheProjectShipsNoTranslations) {
    // SetUp has already pointed Platform at the empty temporary folder, where this test would pass
    // whatever the project ships.
    core::Platform::resetToDefaults(); // the project's own resources
    core::Platform::setPreferredLanguages(std::vector<std::string>{"fr-FR", "de", "en"});
    for (const char* text : {"Library", "New Releases", "Popular Right Now", "Upcoming", "Search"}) {
        EXPECT_EQ(core::localizedString(text), text);
    }
}

TEST_F(LocalizedStringsTest, TheFirstPreferredLanguageWithATableDecides) {
    writeTable("fr.lproj",
               {{"Search", core::plist::Value(std::string("Rechercher"))}, {"Odd", core::plist::Value(7)}});
    // The literal is split after \xa4 because a hex escape takes in each hex digit that follows,
    // and the "c" of "chst" is one.
    writeTable("de.lproj", {{"Search", core::plist::Value(std::string("Suchen"))},
                            {"Upcoming", core::plist::Value(std::string("Demn\xc3\xa4"
                                                                        "chst"))}});
    struct Case {
        std::vector<std::string> languages;
        const char* key;
        const char* text;
    };
    // A region falls back to its plain language, so "de-AT" finds "de.lproj". "es" has no table
    // and is passed over, which is different from a table that lacks the key.
    const Case cases[] = {
        {{"fr-FR", "de"}, "Search", "Rechercher"}, // "fr-FR" finds "fr.lproj"
        {{"fr-FR", "de"}, "Upcoming", "Upcoming"}, // the French table lacks it: no other table is asked
        {{"fr-FR", "de"}, "Odd", "Odd"},           // not a text
        {{"es", "de-AT"},
         "Upcoming",
         "Demn\xc3\xa4"
         "chst"},
        {{"es", "it"}, "Search", "Search"},
    };
    for (const auto& c : cases) {
        core::Platform::setPreferredLanguages(c.languages);
        EXPECT_EQ(core::localizedString(c.key), c.text) << c.languages.front() << " " << c.key;
    }
}

TEST_F(LocalizedStringsTest, ADamagedTableCountsAsNone) {
    std::filesystem::create_directories(dir_ / "pt.lproj");
    // Written as raw text, because the property list writer would produce a well-formed file.
    // "pt-BR" leads to this table first, and since it cannot be read the search goes on to "es".
    ASSERT_TRUE(core::writeFileAtomically(dir_ / "pt.lproj" / "Localizable.strings", "<plist><dict><key>"));
    writeTable("es.lproj", {{"Search", core::plist::Value(std::string("Buscar"))}});
    core::Platform::setPreferredLanguages(std::vector<std::string>{"pt-BR", "es"});
    EXPECT_EQ(core::localizedString("Search"), "Buscar");
}

} // namespace
