// The mapping of the catalogue's JSON objects to records, key by key.

#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <span>

namespace {

using nlohmann::json;

// The value carries a port because play URLs take the host setting as one piece; the play URL test
// reads it back as host catalog.test and port 8443.
constexpr char kHost[] = "catalog.test:8443";

// The settings override and the screen scale are reached through static calls, not through the
// fixture object, so a value changed by one test would still be there for the next if TearDown did
// not put it back.
class ORVRecordMappingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starting from the compiled settings leaves everything but the host as it was. The
        // override has to be in place before a test body makes a track, because the expected play
        // URLs are built from kHost.
        auto settings = ORVBuildSettings::compiled();
        settings.catalogHost = kHost;
        ORVBuildSettings::overrideForTesting(settings);
    }
    void TearDown() override {
        ORVBuildSettings::overrideForTesting(std::nullopt);
        // The cover size test and the wrong type test change the screen scale. Without this reset,
        // the cover expected by the full mapping test would depend on the order in which the tests
        // run.
        core::Platform::resetToDefaults();
    }
};

// Both cover sizes are present with different addresses, so a test can tell which one was picked.
// The durations run 200, 201, 202, which lets a loop compute them from the track number. The
// coartist's twitter is null rather than missing, and that difference shows in the mapped value.
json fullMixtape() {
    return {
        {"id", 123},
        {"title", "Night Drive"},
        {"front_cover_large_url", "https://covers.test/123-large.jpg"},
        {"front_cover_huge_url", "https://covers.test/123-huge.jpg"},
        {"short_url", "https://s.test/abc"},
        {"artist", {{"id", 5}, {"name", "Mara"}, {"twitter", "mara"}}},
        {"coartist", {{"id", 7}, {"name", "Ode"}, {"twitter", nullptr}}},
        {"released_at", "2013-11-05T18:30:00-05:00"},
        {"released", true},
        {"tracks",
         {{{"id", 1}, {"title", "One"}, {"position", 1}, {"duration", 200}, {"play_url", "/media/1.mp3"}},
          {{"id", 2}, {"title", "Two"}, {"position", 2}, {"duration", 201}, {"play_url", "/media/2.mp3"}},
          {{"id", 3}, {"title", "Three"}, {"position", 3}, {"duration", 202}, {"play_url", "/media/3.mp3"}}}},
    };
}

// Each optional or pointer is asserted before it is dereferenced, so a field that fails to map
// ends the test with a message instead of a read through nothing.
TEST_F(ORVRecordMappingTest, MapsAFullMixtapeKeyByKey) {
    const auto m = ORVMixtape::create(fullMixtape());
    EXPECT_EQ(m->identifier(), 123);
    EXPECT_EQ(m->title(), "Night Drive");
    ASSERT_TRUE(m->frontCoverURL());
    // No scale is set in this test, so the huge cover is the one that the platform's default scale
    // selects.
    EXPECT_EQ(m->frontCoverURL()->absoluteString(), "https://covers.test/123-huge.jpg");
    ASSERT_TRUE(m->shortURL());
    EXPECT_EQ(m->shortURL()->absoluteString(), "https://s.test/abc");
    ASSERT_TRUE(m->artist());
    EXPECT_EQ(m->artist()->identifier(), 5);
    EXPECT_EQ(m->artist()->name(), "Mara");
    EXPECT_EQ(m->artist()->twitter(), "mara");
    ASSERT_TRUE(m->coartist());
    EXPECT_EQ(m->coartist()->identifier(), 7);
    EXPECT_EQ(m->coartist()->twitter(), "");
    ASSERT_TRUE(m->releasedAt());
    // 18:30 at an offset of -05:00 is 23:30 UTC on the same day, which is 1383694200 seconds after
    // the epoch. Whole seconds of this size are exact in a double, so plain equality holds.
    EXPECT_EQ(m->releasedAt()->secondsSince1970, 1383694200.0);
    EXPECT_TRUE(m->released());

    ASSERT_TRUE(m->hasTrackList());
    const auto tracks = m->tracks();
    ASSERT_EQ(tracks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& t = tracks[i];
        // Indexes count from zero but identifiers and positions from one: for i = 2, n is 3, the
        // duration is 199 + 3 = 202 and the path ends in 3.mp3.
        const int n = static_cast<int>(i) + 1;
        EXPECT_EQ(t->identifier(), n);
        EXPECT_EQ(t->position(), n);
        EXPECT_EQ(t->duration(), 199 + n);
        // Comparing shared pointers compares addresses, so the track must lead back to this very
        // record and not to an equal copy.
        EXPECT_EQ(t->mixtape(), m);
        ASSERT_TRUE(t->playURL());
        EXPECT_EQ(t->playURL()->absoluteString(),
                  "https://" + std::string(kHost) + "/media/" + std::to_string(n) + ".mp3");
    }
    EXPECT_EQ(tracks[0]->title(), "One");
    EXPECT_EQ(tracks[2]->title(), "Three");
}

// Null is the one value here that leaves the mixtape without a list. A missing key and a value of
// another type both give a list that is present but empty, and an array gives one track for each
// element, whatever the element is.
TEST_F(ORVRecordMappingTest, TracksAbsentNullOrAList) {
    struct Case {
        const char* name;
        std::optional<json> tracks;               // none: no key
        std::optional<std::size_t> expectedCount; // none: no list
    };
    // This has to be a copy: the object it is taken from is a temporary that ends with the
    // statement.
    const json three = fullMixtape()["tracks"];
    const Case cases[] = {
        {"no key", std::nullopt, 0},
        {"null", json(nullptr), std::nullopt},
        {"empty array", json::array(), 0},
        {"three objects", three, 3},
        {"a string", json("tracks"), 0},
        {"an object", json::object({{"id", 1}}), 0},
        {"a number", json(3), 0},
        {"elements that are not objects", json::array({1, "x", nullptr}), 3},
    };
    for (const auto& c : cases) {
        // The key is added only when the case holds a value, which keeps a missing key apart from
        // a key holding JSON null.
        json object = {{"id", 9}};
        if (c.tracks) {
            object["tracks"] = *c.tracks;
        }
        const auto m = ORVMixtape::create(object);
        ASSERT_EQ(m->hasTrackList(), c.expectedCount.has_value()) << c.name;
        const auto tracks = m->tracks();
        // Without a list the count falls back to 0, because tracks() must still be callable then
        // and answer an empty list.
        ASSERT_EQ(tracks.size(), c.expectedCount.value_or(0)) << c.name;
        for (const auto& t : tracks) {
            EXPECT_EQ(t->mixtape(), m) << c.name;
        }
    }
}

// Bad elements are kept as empty tracks rather than skipped, so the number of tracks matches the
// number of elements in the answer. They still belong to the mixtape like any other track.
TEST_F(ORVRecordMappingTest, ATrackElementThatIsNotAnObjectHasEveryFieldAbsent) {
    const auto m = ORVMixtape::create(json{{"tracks", {"x", 7, nullptr, json::array()}}});
    ASSERT_EQ(m->tracks().size(), 4u);
    for (const auto& t : m->tracks()) {
        EXPECT_EQ(t->identifier(), 0);
        EXPECT_EQ(t->title(), std::nullopt);
        EXPECT_EQ(t->position(), 0);
        EXPECT_EQ(t->duration(), 0);
        EXPECT_FALSE(t->playURL());
        EXPECT_EQ(t->mixtape(), m);
    }
}

// An id of -1 marks "no coartist", whether it arrives as a number, a string or a float. An object
// without an id is still a coartist, with identifier 0, so a missing id must not be treated like
// -1. An array is not unwrapped, even when its one element is a valid coartist.
TEST_F(ORVRecordMappingTest, CoartistOnlyForAnObjectWhoseIdIsNotMinusOne) {
    struct Case {
        const char* name;
        std::optional<json> coartist;
        std::optional<std::int32_t> expectedIdentifier; // none: no coartist
    };
    const Case cases[] = {
        {"no key", std::nullopt, std::nullopt},
        {"null", json(nullptr), std::nullopt},
        {"id -1", json{{"id", -1}, {"name", "Nobody"}}, std::nullopt},
        {"id \"-1\"", json{{"id", "-1"}}, std::nullopt},
        {"id -1.0", json{{"id", -1.0}}, std::nullopt},
        {"id 7", json{{"id", 7}, {"name", "Ode"}}, 7},
        {"id \"7\"", json{{"id", "7"}}, 7},
        {"no id", json{{"name", "Ode"}}, 0},
        {"a string", json("Ode"), std::nullopt},
        {"an array", json::array({json{{"id", 7}}}), std::nullopt},
        {"true", json(true), std::nullopt},
    };
    for (const auto& c : cases) {
        json object = json::object();
        if (c.coartist) {
            object["coartist"] = *c.coartist;
        }
        const auto m = ORVMixtape::create(object);
        // Presence is compared first and asserted, so the identifier below is read only through a
        // coartist that exists.
        ASSERT_EQ(m->coartist() != nullptr, c.expectedIdentifier.has_value()) << c.name;
        if (c.expectedIdentifier) {
            EXPECT_EQ(m->coartist()->identifier(), *c.expectedIdentifier) << c.name;
        }
    }
}

// Unlike the coartist, the artist of a mixtape made from JSON is never a null pointer: callers get
// an artist whose fields are absent. Its twitter is none here and not an empty string, since no
// twitter key was seen.
TEST_F(ORVRecordMappingTest, ArtistAlwaysSetEmptyWhenAbsentNullOrNotAnObject) {
    // The first entry is an empty optional and stands for no key, while the second is an optional
    // that holds JSON null.
    for (const std::optional<json>& artist :
         {std::optional<json>(), std::optional<json>(nullptr), std::optional<json>("Mara"),
          std::optional<json>(json::array())}) {
        json object = json::object();
        if (artist) {
            object["artist"] = *artist;
        }
        const auto m = ORVMixtape::create(object);
        ASSERT_TRUE(m->artist());
        EXPECT_EQ(m->artist()->identifier(), 0);
        EXPECT_EQ(m->artist()->name(), std::nullopt);
        EXPECT_EQ(m->artist()->twitter(), std::nullopt);
    }
}

// A scale of 1 selects the large cover and the larger scales tried here select the huge one. The
// 1.5 case shows that a fractional scale goes up to the huge cover instead of being cut down to 1.
TEST_F(ORVRecordMappingTest, CoverSizeFollowsTheScreenScale) {
    struct Case {
        double scale;
        const char* expected;
    };
    const Case cases[] = {
        {1.0, "https://covers.test/123-large.jpg"},
        {2.0, "https://covers.test/123-huge.jpg"},
        {3.0, "https://covers.test/123-huge.jpg"},
        {1.5, "https://covers.test/123-huge.jpg"},
    };
    for (const auto& c : cases) {
        // The scale has to be set before the mixtape is made and its cover read, as the choice
        // between the two keys depends on it.
        core::Platform::setScreenScale(c.scale);
        const auto m = ORVMixtape::create(fullMixtape());
        ASSERT_TRUE(m->frontCoverURL()) << c.scale;
        EXPECT_EQ(m->frontCoverURL()->absoluteString(), c.expected) << c.scale;
    }
    // Only the key for the screen's scale counts.
    core::Platform::setScreenScale(1.0);
    // There is no falling back to the other size: at scale 1 a mixtape that has just the huge
    // cover has no cover at all.
    EXPECT_FALSE(
        ORVMixtape::create(json{{"front_cover_huge_url", "https://covers.test/h.jpg"}})->frontCoverURL());
}

// The first four values are one instant written in different ways: 18:30 at -05:00, 23:30 in UTC,
// and 01:00 of the next day at +01:30 all come to 23:30 UTC. A day of one digit is accepted, while
// a month of 13 or a date without a time gives none. The plain number is refused although it
// equals the expected seconds, because a date must be text.
TEST_F(ORVRecordMappingTest, ReleaseDates) {
    struct Case {
        json value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2013-11-05T18:30:00-05:00", 1383694200.0},
        {"2013-11-5T18:30:00-05:00", 1383694200.0},
        {"2013-11-05T23:30:00Z", 1383694200.0},
        {"2013-11-06T01:00:00+01:30", 1383694200.0},
        {nullptr, std::nullopt},
        {"next week", std::nullopt},
        {"2013-11-05", std::nullopt},
        {"2013-13-05T18:30:00Z", std::nullopt},
        {1383694200, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = ORVMixtape::create(json{{"released_at", c.value}});
        ASSERT_EQ(m->releasedAt().has_value(), c.expected.has_value()) << c.value.dump();
        if (c.expected) {
            EXPECT_EQ(m->releasedAt()->secondsSince1970, *c.expected) << c.value.dump();
        }
    }
    // The table puts a value under the key in each case, so the missing key is checked separately
    // here.
    EXPECT_FALSE(ORVMixtape::create(json::object())->releasedAt());
}

// The value is treated as an unescaped path, not as a URL. A missing leading slash is added, and a
// space, a question mark and a hash are escaped, so that they can't start a query or a fragment.
// Escapes already there stay as they are: %20 is not escaped again, while the lone % after 100
// becomes %25. A letter outside ASCII is escaped byte by byte in UTF-8, so é becomes %C3%A9.
TEST_F(ORVRecordMappingTest, PlayURLIsAPathOnTheCatalogueHost) {
    struct Case {
        std::optional<json> value;
        std::optional<std::string> expected;
    };
    const std::string base = std::string("https://") + kHost;
    const Case cases[] = {
        {json("/media/12.mp3"), base + "/media/12.mp3"},
        {json("media/12.mp3"), base + "/media/12.mp3"},
        {json("/media/my track.mp3"), base + "/media/my%20track.mp3"},
        {json("/a b/c?d#e"), base + "/a%20b/c%3Fd%23e"},
        {json("/already%20escaped/100%"), base + "/already%20escaped/100%25"},
        {json("/caf\u00e9.mp3"), base + "/caf%C3%A9.mp3"},
        {std::nullopt, std::nullopt},
        {json(nullptr), std::nullopt},
        {json(""), std::nullopt},
        {json(12), std::nullopt},
        {json::object({{"path", "/x"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        json object = {{"id", 12}};
        if (c.value) {
            object["play_url"] = *c.value;
        }
        // A track may be made without a mixtape; its play URL needs only the key and the host
        // setting.
        const auto t = ORVTrack::create(object, nullptr);
        ASSERT_EQ(t->playURL().has_value(), c.expected.has_value()) << object.dump();
        if (c.expected) {
            EXPECT_EQ(t->playURL()->absoluteString(), *c.expected);
            EXPECT_EQ(t->playURL()->scheme(), "https");
            // The host setting is split at the colon: its port must not end up in the host part.
            EXPECT_EQ(t->playURL()->host(), "catalog.test");
            EXPECT_EQ(t->playURL()->port(), 8443);
        }
    }
}

// Null and a missing key mean different things for this field: null maps to an empty string, a
// missing key to none. A value of the wrong type counts as missing, not as null.
TEST_F(ORVRecordMappingTest, TwitterNullIsEmptyAbsentIsNone) {
    struct Case {
        std::optional<json> value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {json(nullptr), ""}, {std::nullopt, std::nullopt}, {json("mara"), "mara"},
        {json(""), ""},      {json(5), std::nullopt},      {json::array({"mara"}), std::nullopt},
    };
    for (const auto& c : cases) {
        json object = {{"name", "Mara"}};
        if (c.value) {
            object["twitter"] = *c.value;
        }
        EXPECT_EQ(ORVArtist::create(object)->twitter(), c.expected) << object.dump();
    }
}

// The four record types must read the id alike, so each case runs through all of them. Text that
// is not a number gives 0, the same as a missing id.
TEST_F(ORVRecordMappingTest, IdentifierAsNumberOrDecimalString) {
    struct Case {
        std::optional<json> id;
        std::int32_t expected;
    };
    const Case cases[] = {{json(42), 42}, {json("42"), 42}, {std::nullopt, 0}, {json("forty-two"), 0}};
    for (const auto& c : cases) {
        json object = json::object();
        if (c.id) {
            object["id"] = *c.id;
        }
        EXPECT_EQ(ORVMixtape::create(object)->identifier(), c.expected);
        EXPECT_EQ(ORVTrack::create(object, nullptr)->identifier(), c.expected);
        EXPECT_EQ(ORVSingle::create(object)->identifier(), c.expected);
        EXPECT_EQ(ORVArtist::create(object)->identifier(), c.expected);
    }
}

// A single is read with the same keys as a track and adds a cover and the artist's name, which is
// a plain string here and not an artist object.
TEST_F(ORVRecordMappingTest, SingleHasTrackFieldsCoverAndArtistNameButNoMixtape) {
    const auto s = ORVSingle::create(json{{"id", "77"},
                                          {"title", "Alone"},
                                          {"duration", 180.7},
                                          {"position", 1},
                                          {"play_url", "/media/77.mp3"},
                                          {"cover_url", "https://covers.test/77.jpg"},
                                          {"artist_name", "Mara"},
                                          {"download_url", "/media/77.mp3?download=1"}});
    EXPECT_EQ(s->identifier(), 77);
    EXPECT_EQ(s->title(), "Alone");
    // A fractional duration is cut, not rounded: 180.7 gives 180, where rounding would give 181.
    EXPECT_EQ(s->duration(), 180);
    EXPECT_EQ(s->mixtape(), nullptr);
    ASSERT_TRUE(s->playURL());
    EXPECT_EQ(s->playURL()->absoluteString(), std::string("https://") + kHost + "/media/77.mp3");
    ASSERT_TRUE(s->coverURL());
    EXPECT_EQ(s->coverURL()->absoluteString(), "https://covers.test/77.jpg");
    EXPECT_EQ(s->artistName(), "Mara");

    // A single can be held as a track, and code that holds it so can find out with a dynamic cast
    // whether it is one. The plain track on the line after next must fail that cast.
    const std::shared_ptr<ORVTrack> asTrack = s;
    EXPECT_TRUE(std::dynamic_pointer_cast<ORVSingle>(asTrack));
    EXPECT_FALSE(std::dynamic_pointer_cast<ORVSingle>(ORVTrack::create(json::object(), nullptr)));

    // Null means absent for the artist's name, unlike twitter, where it gives an empty string.
    EXPECT_EQ(ORVSingle::create(json{{"artist_name", nullptr}})->artistName(), std::nullopt);
}

// Input that is not an object is not an error: create still answers a record, so callers need no
// null check on it. The last value is an array around a complete mixtape, which must not be
// unwrapped.
TEST_F(ORVRecordMappingTest, NoObjectGivesEveryFieldItsAbsentValue) {
    for (const json& value : {json(nullptr), json(42), json("mixtape"), json::array({fullMixtape()})}) {
        const auto m = ORVMixtape::create(value);
        EXPECT_EQ(m->identifier(), 0);
        EXPECT_EQ(m->title(), std::nullopt);
        EXPECT_FALSE(m->frontCoverURL());
        EXPECT_FALSE(m->shortURL());
        ASSERT_TRUE(m->artist());
        EXPECT_EQ(m->artist()->name(), std::nullopt);
        EXPECT_FALSE(m->coartist());
        EXPECT_FALSE(m->releasedAt());
        EXPECT_FALSE(m->released());
        // This matches an object without a tracks key, where the list is present but empty; only
        // an explicit null takes the list away.
        EXPECT_TRUE(m->hasTrackList());
        EXPECT_TRUE(m->tracks().empty());

        const auto s = ORVSingle::create(value);
        EXPECT_EQ(s->identifier(), 0);
        EXPECT_FALSE(s->playURL());
        EXPECT_FALSE(s->coverURL());
        EXPECT_EQ(s->artistName(), std::nullopt);
    }
}

TEST_F(ORVRecordMappingTest, ListAnswersKeepTheServicesOrder) {
    // The ids are deliberately out of order, so a list sorted by identifier would fail the checks
    // on positions 0, 1 and 2.
    const json answer = {{{"id", 3}}, {{"id", 1}}, {{"id", 2}}};
    const auto mixtapes = ORVMixtape::listFromResponse(answer);
    ASSERT_EQ(mixtapes.size(), 3u);
    EXPECT_EQ(mixtapes[0]->identifier(), 3);
    EXPECT_EQ(mixtapes[2]->identifier(), 2);
    const auto singles = ORVSingle::listFromResponse(answer);
    ASSERT_EQ(singles.size(), 3u);
    EXPECT_EQ(singles[1]->identifier(), 1);
    // Anything but an array gives an empty list, including a single object, which is not taken as
    // a list of one, and the text "[]", which is not parsed a second time.
    for (const json& notAList : {json(nullptr), json::object({{"id", 1}}), json("[]"), json(3)}) {
        EXPECT_TRUE(ORVMixtape::listFromResponse(notAList).empty()) << notAList.dump();
        EXPECT_TRUE(ORVSingle::listFromResponse(notAList).empty()) << notAList.dump();
    }
}

// Search answers have their own shape: the list lies under records and then album, the id is
// called external_id, and the artist is a plain name instead of an object. An element that is not
// an object still gives a record, so four elements give four results in the same order.
TEST_F(ORVRecordMappingTest, SearchAnswersGivePartialMixtapes) {
    const json answer = {
        {"records",
         {{"album",
           {{{"external_id", "42"},
             {"title", "First"},
             {"artist", "Mara"},
             {"front_cover_huge_url", "https://x/"}},
            {{"external_id", 7}, {"title", "Second"}, {"artist", "Ode"}},
            {{"title", "No id"}},
            "not an object"}}}},
    };
    const auto results = ORVMixtape::searchResultsFromResponse(answer);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0]->identifier(), 42);
    EXPECT_EQ(results[0]->title(), "First");
    EXPECT_EQ(results[0]->artist()->name(), "Mara");
    EXPECT_EQ(results[1]->identifier(), 7);
    EXPECT_EQ(results[1]->artist()->name(), "Ode");
    EXPECT_EQ(results[2]->identifier(), 0);
    EXPECT_EQ(results[2]->artist()->name(), std::nullopt);
    EXPECT_EQ(results[3]->title(), std::nullopt);
    for (const auto& m : results) {
        // Only identifier, title and artist name: everything else keeps its absent value.
        ASSERT_TRUE(m->artist());
        EXPECT_EQ(m->artist()->identifier(), 0);
        EXPECT_EQ(m->artist()->twitter(), std::nullopt);
        EXPECT_FALSE(m->coartist());
        // The first element does carry a cover under a key that the full mapping reads, so this
        // also shows that search results leave it out.
        EXPECT_FALSE(m->frontCoverURL());
        EXPECT_FALSE(m->shortURL());
        EXPECT_FALSE(m->releasedAt());
        EXPECT_FALSE(m->released());
        EXPECT_TRUE(m->hasTrackList());
        EXPECT_TRUE(m->tracks().empty());
    }
    // Each step down to the list may be missing or of the wrong type, and the answer is then an
    // empty list.
    for (const json& none : {json(nullptr), json::object(), json{{"records", json::object()}},
                             json{{"records", {{"album", "x"}}}}, json{{"records", json::array()}}}) {
        EXPECT_TRUE(ORVMixtape::searchResultsFromResponse(none).empty()) << none.dump();
    }
}

// Every field of every record, given JSON values of the wrong type, takes its absent value.
TEST_F(ORVRecordMappingTest, WrongTypesInAnyFieldGiveTheAbsentValue) {
    // Null is left out of these lists because it would not fit all rows: it gives twitter an empty
    // string and leaves a mixtape without a track list.
    const json notAString[] = {5, 2.5, true, json::array({"x"}), json::object({{"x", "y"}})};
    // A boolean must not pass as a number, so true does not become 1. Decimal text such as "42"
    // and fractions such as 180.7 are accepted by the integer fields and so can't stand here.
    const json notAnInteger[] = {true, false, "abc", "", json::array({1}), json::object({{"id", 1}})};
    const json notABoolean[] = {"true", "1", json::array({true}), json::object({{"released", true}})};
    // "two words" fails because a URL may not contain a raw space. The play_url row uses the
    // strings list instead, since a path with a space is escaped and accepted.
    const json notAURL[] = {5, true, "two words", json::array({"https://x.test/"}), json::object()};
    const json notAnObject[] = {5, true, "artist", json::array({json::object({{"id", 7}})})};
    const json notADate[] = {5, true, "soon", json::array({"2013-11-05T18:30:00Z"}), json::object()};
    const json notAList[] = {5, true, "tracks", json::object({{"id", 1}})};

    using Check = std::function<bool(const json&)>; // answers whether the field is absent
    // The span only points at one of the arrays above, so those arrays must outlive the rows.
    struct Row {
        const char* key;
        std::span<const json> values;
        Check absent;
    };
    // Scale 2 makes the huge cover the key that is read. At scale 1 that key would be ignored, and
    // its row would pass without testing anything.
    core::Platform::setScreenScale(2.0);
    const std::vector<Row> rows = {
        {"id", notAnInteger, [](const json& o) { return ORVMixtape::create(o)->identifier() == 0; }},
        {"title", notAString, [](const json& o) { return !ORVMixtape::create(o)->title(); }},
        {"front_cover_huge_url", notAURL,
         [](const json& o) { return !ORVMixtape::create(o)->frontCoverURL(); }},
        {"short_url", notAURL, [](const json& o) { return !ORVMixtape::create(o)->shortURL(); }},
        {"artist", notAnObject,
         [](const json& o) {
             // Absent means an empty artist here, not a null pointer, so the pointer itself must
             // be set.
             const auto a = ORVMixtape::create(o)->artist();
             return a && a->identifier() == 0 && !a->name() && !a->twitter();
         }},
        {"coartist", notAnObject, [](const json& o) { return !ORVMixtape::create(o)->coartist(); }},
        {"released_at", notADate, [](const json& o) { return !ORVMixtape::create(o)->releasedAt(); }},
        {"released", notABoolean, [](const json& o) { return !ORVMixtape::create(o)->released(); }},
        {"tracks", notAList,
         [](const json& o) {
             // A wrong type leaves an empty list in place; a mixtape without any list would fail
             // this check.
             const auto m = ORVMixtape::create(o);
             return m->hasTrackList() && m->tracks().empty();
         }},
        {"id", notAnInteger, [](const json& o) { return ORVTrack::create(o, nullptr)->identifier() == 0; }},
        {"title", notAString, [](const json& o) { return !ORVTrack::create(o, nullptr)->title(); }},
        {"position", notAnInteger,
         [](const json& o) { return ORVTrack::create(o, nullptr)->position() == 0; }},
        {"duration", notAnInteger,
         [](const json& o) { return ORVTrack::create(o, nullptr)->duration() == 0; }},
        {"play_url", notAString, [](const json& o) { return !ORVTrack::create(o, nullptr)->playURL(); }},
        {"cover_url", notAURL, [](const json& o) { return !ORVSingle::create(o)->coverURL(); }},
        {"artist_name", notAString, [](const json& o) { return !ORVSingle::create(o)->artistName(); }},
        {"id", notAnInteger, [](const json& o) { return ORVArtist::create(o)->identifier() == 0; }},
        {"name", notAString, [](const json& o) { return !ORVArtist::create(o)->name(); }},
        {"twitter", notAString, [](const json& o) { return !ORVArtist::create(o)->twitter(); }},
    };
    for (const auto& row : rows) {
        for (const auto& value : row.values) {
            // The object holds nothing but the key under test, so no other field can influence the
            // result.
            const json object = {{row.key, value}};
            EXPECT_TRUE(row.absent(object)) << object.dump();
        }
    }
}

} // namespace
