// Who keeps whom alive: a held track keeps its mixtape, the mixtape's track list and its artists;
// letting go of everything frees everything (LeakSanitizer checks the rest at exit).

#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Identifiers, positions and titles count from 1, so the track at index 1 is "Track 2".
json mixtapeWithTracks(int count) {
    // Made an array at once, because a default json value is null: a count of 0 would then mean no
    // list instead of an empty one.
    json tracks = json::array();
    for (int i = 1; i <= count; ++i) {
        tracks.push_back({{"id", i}, {"title", "Track " + std::to_string(i)}, {"position", i}});
    }
    return {
        {"id", 5}, {"artist", {{"id", 1}, {"name", "Mara"}}}, {"coartist", {{"id", 2}}}, {"tracks", tracks}};
}

// A track leads to its mixtape and the mixtape's list leads back to its tracks. Two plain owning
// pointers would keep each other alive for good, so this test and the next belong together: one
// holder must be enough to keep the whole group, and none must free it.
TEST(ORVRecordOwnershipTest, AHeldTrackKeepsItsMixtapeListAndArtistsAlive) {
    std::shared_ptr<ORVTrack> held;
    std::weak_ptr<ORVMixtape> mixtape;
    std::weak_ptr<ORVArtist> artist;
    {
        const auto m = ORVMixtape::create(mixtapeWithTracks(3));
        // When the block ends, this track is the only strong pointer left; the other two outer
        // pointers are weak and merely observe.
        held = m->tracks()[1];
        mixtape = m;
        artist = m->artist();
    }
    ASSERT_FALSE(mixtape.expired());
    const auto m = held->mixtape();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->artist()->name(), "Mara");
    ASSERT_TRUE(m->coartist());
    const auto siblings = m->tracks();
    ASSERT_EQ(siblings.size(), 3u);
    // The list must hold the same object as the held track, not one rebuilt with equal values.
    EXPECT_EQ(siblings[1].get(), held.get());
    EXPECT_EQ(siblings[2]->title(), "Track 3");
}

TEST(ORVRecordOwnershipTest, LettingGoOfEveryHolderFreesMixtapeTracksAndArtist) {
    std::weak_ptr<ORVMixtape> mixtape;
    std::weak_ptr<ORVArtist> artist;
    std::weak_ptr<ORVTrack> track;
    {
        auto m = ORVMixtape::create(mixtapeWithTracks(3));
        mixtape = m;
        artist = m->artist();
        auto held = m->tracks()[0];
        track = held;
        m.reset();
        // At this point the mixtape's own pointer is gone and one track remains; the end of the
        // block then drops that track and everything with it.
        EXPECT_FALSE(mixtape.expired()); // the track holds it
    }
    EXPECT_TRUE(mixtape.expired());
    EXPECT_TRUE(artist.expired());
    EXPECT_TRUE(track.expired());
}

// A record made without JSON starts barer than one made from an empty object: it has no list and
// no artist, where the JSON form gives an empty one of each. Code that builds records this way
// must set both itself.
TEST(ORVRecordOwnershipTest, BuiltFromPlainValuesLikeTheLibraryDoes) {
    std::shared_ptr<ORVTrack> held;
    std::weak_ptr<ORVMixtape> weak;
    {
        auto m = ORVMixtape::create();
        EXPECT_FALSE(m->hasTrackList()); // the plain record has no list
        EXPECT_FALSE(m->artist());
        m->setIdentifier(9);
        m->setTitle("Offline");
        auto artist = ORVArtist::create();
        artist->setName("Mara");
        artist->setTwitter("");
        m->setArtist(artist);
        ORVTrackList tracks;
        for (int i = 1; i <= 2; ++i) {
            auto t = ORVTrack::create(m);
            t->setIdentifier(100 + i);
            t->setPosition(i);
            t->setDuration(60 * i);
            t->setTitle("T" + std::to_string(i));
            // A play URL set directly can be a file URL; one mapped from play_url is on the
            // catalogue host.
            t->setPlayURL(net::URL::fileURL("/tmp/docs/" + std::to_string(100 + i) + ".mp3"));
            EXPECT_EQ(t->mixtape(), m);
            tracks.push_back(t);
        }
        m->setTracks(tracks);
        held = m->tracks().back();
        weak = m;
    }
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(held->identifier(), 102);
    EXPECT_TRUE(held->playURL()->isFileURL());
    EXPECT_EQ(held->mixtape()->title(), "Offline");
    // Nothing outside the mixtape holds track 101 any more, so reaching it from track 102 shows
    // that the list kept it.
    EXPECT_EQ(held->mixtape()->tracks().front()->identifier(), 101);
    held.reset();
    EXPECT_TRUE(weak.expired());
}

// makeTrackList creates the tracks and installs them as the mixtape's list in one step, so no call
// to setTracks is needed.
TEST(ORVRecordOwnershipTest, TracksMadeInOneBlockBelongToTheMixtapeLikeTracksMadeOneByOne) {
    std::shared_ptr<ORVTrack> held;
    std::shared_ptr<ORVTrack> replaced;
    std::weak_ptr<ORVMixtape> weak;
    {
        auto m = ORVMixtape::create();
        weak = m;
        auto made = m->makeTrackList(3);
        ASSERT_EQ(made.size(), 3u);
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].identifier(), 0);
            EXPECT_FALSE(made[i].title());
            EXPECT_FALSE(made[i].playURL());
            made[i].setIdentifier(static_cast<std::int32_t>(10 + i));
        }
        const auto tracks = m->tracks();
        ASSERT_EQ(tracks.size(), 3u);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // The returned elements are the listed tracks themselves, which is why an identifier
            // set through them shows up in the list.
            EXPECT_EQ(tracks[i].get(), &made[i]);
            EXPECT_EQ(tracks[i]->mixtape(), m);
        }
        replaced = tracks[0];
        // A list made again replaces the list; the earlier block stays for whoever holds its tracks.
        m->makeTrackList(2)[1].setIdentifier(21);
        held = m->tracks()[1];
        // The two tracks come from different blocks, but both belong to this mixtape, so both are
        // accepted.
        m->setTracks(ORVTrackList{replaced, held});
        EXPECT_EQ(m->tracks().size(), 2u);
        EXPECT_TRUE(m->makeTrackList(0).empty());
        EXPECT_TRUE(m->hasTrackList());
        EXPECT_TRUE(m->tracks().empty());
    }
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(replaced->identifier(), 10);
    EXPECT_EQ(held->identifier(), 21);
    EXPECT_EQ(held->mixtape(), replaced->mixtape());
    held.reset();
    // Either track alone keeps the mixtape alive, so it goes only when the second one is released
    // as well.
    EXPECT_FALSE(weak.expired());
    replaced.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(ORVRecordOwnershipTest, ATrackRemovedFromTheListStaysValidForItsHolder) {
    const auto m = ORVMixtape::create(mixtapeWithTracks(3));
    // This is a copy of the list; erasing from it changes nothing in the mixtape until setTracks
    // is called.
    auto tracks = m->tracks();
    const auto removed = tracks[1];
    tracks.erase(tracks.begin() + 1);
    m->setTracks(tracks);
    ASSERT_EQ(m->tracks().size(), 2u);
    EXPECT_EQ(m->tracks()[1]->title(), "Track 3");
    EXPECT_EQ(removed->title(), "Track 2");
    EXPECT_EQ(removed->mixtape(), m);
}

// setTracks drops entries that don't belong without reporting them: of the four passed here, the
// track of another mixtape, the track without one and the null pointer are left out, and one
// remains.
TEST(ORVRecordOwnershipTest, OnlyAMixtapesOwnTracksGoIntoItsList) {
    const auto m = ORVMixtape::create(mixtapeWithTracks(1));
    const auto other = ORVMixtape::create(mixtapeWithTracks(2));
    auto list = m->tracks();
    list.push_back(other->tracks()[0]);
    list.push_back(ORVTrack::create(json{{"id", 99}}, nullptr));
    list.push_back(nullptr);
    m->setTracks(list);
    ASSERT_EQ(m->tracks().size(), 1u);
    EXPECT_EQ(m->tracks()[0]->mixtape(), m);

    // No list and an empty list stay distinct states, though tracks() answers an empty list for
    // both.
    m->setTracks(std::nullopt);
    EXPECT_FALSE(m->hasTrackList());
    EXPECT_TRUE(m->tracks().empty());
    m->setTracks(ORVTrackList{});
    EXPECT_TRUE(m->hasTrackList());
    EXPECT_TRUE(m->tracks().empty());
}

// If each list kept the other's track, each mixtape would own the other through it and neither
// would be freed. Leaving out foreign tracks, as in the test before, is what prevents that.
TEST(ORVRecordOwnershipTest, MixtapesThatHoldEachOthersTracksCannotFormACycle) {
    std::weak_ptr<ORVMixtape> weakA;
    std::weak_ptr<ORVMixtape> weakB;
    {
        const auto a = ORVMixtape::create(mixtapeWithTracks(1));
        const auto b = ORVMixtape::create(mixtapeWithTracks(1));
        a->setTracks(ORVTrackList{a->tracks()[0], b->tracks()[0]});
        b->setTracks(ORVTrackList{b->tracks()[0], a->tracks()[0]});
        weakA = a;
        weakB = b;
    }
    EXPECT_TRUE(weakA.expired());
    EXPECT_TRUE(weakB.expired());
}

} // namespace
