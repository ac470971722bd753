#include "core/Files.h"
#include "core/PropertyList.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using core::plist::Array;
using core::plist::Dictionary;
using core::plist::Value;

// The shape of the library index: an array of mixtape dictionaries, each with an array of tracks.
Value libraryShapedValue() {
    Array mixtapes;
    for (int m = 0; m < 3; ++m) {
        Array tracks;
        for (int t = 0; t < 4; ++t) {
            tracks.push_back(Dictionary{{"id", Value(100 * m + t)},
                                        {"title", Value("Track & <" + std::to_string(t) + "> é")},
                                        {"position", Value(t + 1)},
                                        {"duration", Value(-5 + 60 * t)}});
        }
        mixtapes.push_back(Dictionary{{"id", Value(m)},
                                      {"title", Value("Mixtape " + std::to_string(m))},
                                      {"released", Value(m % 2 == 0)},
                                      {"rating", Value(4.25)},
                                      {"tracks", Value(std::move(tracks))}});
    }
    return Value(std::move(mixtapes));
}

TEST(PropertyListTest, LibraryShapedValueRoundTripsThroughAnXMLFile) {
    testsupport::TempDir dir;
    const auto path = dir / "index.plist";
    const Value original = libraryShapedValue();
    ASSERT_TRUE(core::plist::writeFile(path, original));
    const auto text = core::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text->find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    EXPECT_NE(text->find("<plist version=\"1.0\">"), std::string::npos);
    const auto read = core::plist::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, original);
    EXPECT_EQ(*read->array()->at(0).find("tracks")->array()->at(0).find("duration")->integer(), -5);
}

TEST(PropertyListTest, EveryKindOfValueRoundTrips) {
    const Value value(Dictionary{{"b", Value(true)},
                                 {"i", Value(std::int64_t{-9000000000})},
                                 {"r", Value(0.125)},
                                 {"s", Value("")},
                                 {"d", Value(core::Date{1383694200.0})},
                                 {"data", Value(core::plist::Data{0, 1, 2, 255})},
                                 {"empty", Value(Array{})}});
    const auto back = core::plist::fromXML(core::plist::toXML(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
}

TEST(PropertyListTest, MissingMalformedAndNonPlistInputsReadAsNone) {
    testsupport::TempDir dir;
    EXPECT_FALSE(core::plist::readFile(dir / "missing.plist"));
    for (const char* text : {"", "garbage", "<plist version=\"1.0\"><array><string>x</array></plist>",
                             "<?xml version=\"1.0\"?><notplist/>"}) {
        EXPECT_FALSE(core::plist::fromXML(text)) << text;
    }
}

TEST(PropertyListTest, AStringHoldingANulByteDoesNotCrash) {
    const std::string xml = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a") +
                            '\0' + "b</string></array></plist>";
    const auto value = core::plist::fromXML(xml);
    if (value) {
        ASSERT_TRUE(value->array());
        ASSERT_EQ(value->array()->size(), 1u);
        EXPECT_NE(value->array()->front().string(), nullptr);
    }
}

TEST(PropertyListTest, ATruncatedFileReadsAsNoneOrAsAWholeValueAtEveryOffset) {
    const std::string xml = core::plist::toXML(libraryShapedValue());
    const Value whole = libraryShapedValue();
    for (std::size_t cut = 0; cut < xml.size(); ++cut) {
        const auto value = core::plist::fromXML(std::string_view(xml).substr(0, cut));
        if (value) {
            // Only a cut in the trailing white space can still be the whole list.
            EXPECT_EQ(*value, whole) << "cut at " << cut;
        }
    }
}

} // namespace
