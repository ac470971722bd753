#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sys/resource.h>

namespace {

using core::plist::Value;

struct TrackSpec {
    std::int32_t identifier;
    std::int32_t position;
    const char* title;
};

std::shared_ptr<ORVMixtape> makeMixtape(std::int32_t identifier, std::optional<std::string> title,
                                        const std::vector<TrackSpec>& specs) {
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(identifier);
    mixtape->setTitle(std::move(title));
    auto artist = ORVArtist::create();
    artist->setIdentifier(7);
    artist->setName("DJ Seven");
    artist->setTwitter("");
    mixtape->setArtist(artist);
    ORVTrackList tracks;
    for (const auto& s : specs) {
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(s.identifier);
        track->setPosition(s.position);
        track->setTitle(std::string(s.title));
        track->setDuration(180 + s.position);
        tracks.push_back(track);
    }
    mixtape->setTracks(tracks);
    return mixtape;
}

std::shared_ptr<ORVTrack> trackAt(const std::shared_ptr<ORVMixtape>& mixtape, std::size_t i) {
    return mixtape->tracks().at(i);
}

void touchAudioFile(std::int32_t identifier) {
    std::ofstream(filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3")) << "ID3";
}

bool audioFileExists(std::int32_t identifier) {
    return std::filesystem::exists(filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3"));
}

std::vector<std::int32_t> entryIdentifiers(ORVLibraryController& store) {
    std::vector<std::int32_t> ids;
    for (const auto& e : store.mixtapeBuffer()) {
        ids.push_back(static_cast<std::int32_t>(*e.find("identifier")->integer()));
    }
    return ids;
}

class LibraryStoreTest : public ::testing::Test {
  protected:
    testsupport::TempHome home;
};

TEST_F(LibraryStoreTest, FirstDownloadOfATrackMakesOneEntrySavedWithTheBackupMark) {
    auto mixtape = makeMixtape(11, "Summer", {{101, 1, "Intro"}});
    {
        ORVLibraryController store;
        store.addTrackToLibrary(*trackAt(mixtape, 0));
    }
    const auto path = ORVLibraryController::indexFilePath();
    ASSERT_EQ(path, home.path() / "Documents" / "mixtapes.plist");
    if (core::setExtendedAttribute(home.path(), "probe", 1) != core::AttributeResult::unsupported) {
        EXPECT_EQ(core::extendedAttribute(path, core::kBackupExclusionAttribute),
                  std::optional<std::uint8_t>(1));
    }
    const auto saved = core::plist::readFile(path);
    ASSERT_TRUE(saved && saved->array());
    ASSERT_EQ(saved->array()->size(), 1u);
    const Value& entry = saved->array()->front();
    EXPECT_EQ(*entry.find("identifier")->integer(), 11);
    EXPECT_EQ(*entry.find("title")->string(), "Summer");
    EXPECT_EQ(*entry.find("artist")->find("name")->string(), "DJ Seven");
    EXPECT_EQ(*entry.find("artist")->find("identifier")->integer(), 7);
    EXPECT_EQ(*entry.find("artist")->find("twitter")->string(), "");
    const auto& tracks = *entry.find("tracks")->array();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0], Value(core::plist::Dictionary{{"identifier", Value(101)},
                                                       {"position", Value(1)},
                                                       {"title", Value("Intro")},
                                                       {"duration", Value(181)}}));

    ORVLibraryController reopened; // a later start reads the same library
    const auto records = reopened.mixtapes();
    ASSERT_EQ(records.size(), 1u);
    const auto track = records[0]->tracks().at(0);
    EXPECT_EQ(track->identifier(), 101);
    EXPECT_TRUE(track->playURL()->isFileURL());
    EXPECT_EQ(track->playURL()->filePath(), home.path() / "Documents" / "101.mp3");
    EXPECT_EQ(track->mixtape(), records[0]);
    EXPECT_EQ(records[0]->artist()->name(), std::optional<std::string>("DJ Seven"));
    EXPECT_FALSE(records[0]->released());
    EXPECT_FALSE(records[0]->frontCoverURL());
}

TEST_F(LibraryStoreTest, ALowerPositionSortsFirstAndTheChangedEntryMovesToTheEnd) {
    ORVLibraryController store;
    auto first = makeMixtape(1, "First", {{10, 5, "Five"}, {11, 2, "Two"}});
    auto second = makeMixtape(2, "Second", {{20, 1, "One"}});
    store.addTrackToLibrary(*trackAt(first, 0));
    store.addTrackToLibrary(*trackAt(second, 0));
    EXPECT_EQ(entryIdentifiers(store), (std::vector<std::int32_t>{1, 2}));
    store.addTrackToLibrary(*trackAt(first, 1));
    EXPECT_EQ(entryIdentifiers(store), (std::vector<std::int32_t>{2, 1}));
    const auto& tracks = *store.mixtapeBuffer().back().find("tracks")->array();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(*tracks[0].find("position")->integer(), 2);
    EXPECT_EQ(*tracks[1].find("position")->integer(), 5);
}

TEST_F(LibraryStoreTest, DuplicatesAreKeptAndRemovedTogetherWithTheOneFile) {
    ORVLibraryController store;
    auto mixtape = makeMixtape(3, "Dupes", {{30, 1, "Again"}, {31, 2, "Other"}});
    store.addTrackToLibrary(*trackAt(mixtape, 0));
    store.addTrackToLibrary(*trackAt(mixtape, 0));
    store.addTrackToLibrary(*trackAt(mixtape, 1));
    ASSERT_EQ(store.mixtapes()[0]->tracks().size(), 3u);
    touchAudioFile(30);
    touchAudioFile(31);
    store.removeTrackFromLibrary(*trackAt(mixtape, 0));
    const auto left = store.mixtapes()[0]->tracks();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at(0)->identifier(), 31);
    EXPECT_FALSE(audioFileExists(30));
    EXPECT_TRUE(audioFileExists(31));

    store.removeTrackFromLibrary(*trackAt(mixtape, 1)); // the last track: the entry stays, empty
    ASSERT_EQ(store.mixtapes().size(), 1u);
    EXPECT_TRUE(store.mixtapes()[0]->tracks().empty());
    EXPECT_TRUE(store.mixtapeBufferContainsMixtape(*mixtape));
}

TEST_F(LibraryStoreTest, RemovingAMixtapeDeletesItsAudioButKeepsItsThumbnail) {
    ORVLibraryController store;
    auto mixtape = makeMixtape(4, "Gone", {{40, 1, "A"}, {41, 2, "B"}});
    auto other = makeMixtape(5, "Stays", {{50, 1, "C"}});
    for (auto* m : {&mixtape, &other}) {
        for (const auto& t : (*m)->tracks()) {
            store.addTrackToLibrary(*t);
            touchAudioFile(t->identifier());
        }
    }
    std::ofstream(filePathForFileInDocumentsDirectory("4.png")) << "png";
    store.removeMixtapeFromLibrary(*mixtape);
    store.flush();
    EXPECT_FALSE(audioFileExists(40));
    EXPECT_FALSE(audioFileExists(41));
    EXPECT_TRUE(audioFileExists(50));
    EXPECT_TRUE(std::filesystem::exists(filePathForFileInDocumentsDirectory("4.png")));
    EXPECT_FALSE(store.mixtapeBufferContainsMixtape(*mixtape));
    ORVLibraryController reopened;
    EXPECT_EQ(entryIdentifiers(reopened), (std::vector<std::int32_t>{5}));
}

TEST_F(LibraryStoreTest, AMixtapeTheStoreDoesNotHoldChangesNothing) {
    ORVLibraryController store;
    auto held = makeMixtape(6, "Held", {{60, 1, "A"}});
    auto stranger = makeMixtape(7, "Stranger", {{70, 1, "B"}});
    store.addTrackToLibrary(*trackAt(held, 0));
    store.flush();
    const auto before = core::readFile(ORVLibraryController::indexFilePath());
    touchAudioFile(70);
    store.removeTrackFromLibrary(*trackAt(stranger, 0));
    store.removeMixtapeFromLibrary(*stranger);
    store.flush();
    EXPECT_TRUE(audioFileExists(70));
    EXPECT_EQ(core::readFile(ORVLibraryController::indexFilePath()), before);
}

TEST_F(LibraryStoreTest, MixtapesSortByTitleCodeUnitsWithUpperCaseFirst) {
    ORVLibraryController store;
    int id = 100;
    for (const char* title : {"apple", "Zebra", "Étoile", "Apple", "zoo"}) {
        store.addMixtapeToLibrary(*makeMixtape(id++, std::string(title), {}));
    }
    store.addMixtapeToLibrary(*makeMixtape(id++, std::nullopt, {}));
    std::vector<std::optional<std::string>> titles;
    for (const auto& m : store.mixtapes()) {
        titles.push_back(m->title());
    }
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{std::nullopt, "Apple", "Zebra", "apple", "zoo",
                                                               "Étoile"}));
}

TEST_F(LibraryStoreTest, AnEmptyOrNonArrayIndexIsAnEmptyLibrary) {
    for (const char* contents : {"", "not a plist",
                                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                                 "<integer>1</integer></dict></plist>"}) {
        std::ofstream(ORVLibraryController::indexFilePath(), std::ios::trunc) << contents;
        ORVLibraryController store;
        EXPECT_TRUE(store.mixtapes().empty()) << contents;
        EXPECT_EQ(store.randomTrack(), nullptr);
    }
}

TEST_F(LibraryStoreTest, RandomTrackPicksTheMixtapeUniformlyThenATrack) {
    ORVLibraryController store;
    store.seedRandomForTesting(12345);
    auto shortMixtape = makeMixtape(1, "Short", {{1, 1, "Only"}});
    auto longMixtape = makeMixtape(2, "Long", {{2, 1, "a"}, {3, 2, "b"}, {4, 3, "c"}, {5, 4, "d"}});
    for (const auto& m : {shortMixtape, longMixtape}) {
        for (const auto& t : m->tracks()) {
            store.addTrackToLibrary(*t);
        }
    }
    std::map<std::int32_t, int> counts;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        counts[store.randomTrack()->identifier()]++;
    }
    // Half the draws go to the one-track mixtape, an eighth to each track of the other.
    EXPECT_NEAR(counts[1], kDraws / 2, kDraws * 0.04);
    for (std::int32_t id = 2; id <= 5; ++id) {
        EXPECT_NEAR(counts[id], kDraws / 8, kDraws * 0.04) << id;
    }
}

TEST_F(LibraryStoreTest, RandomTrackOfAMixtapeWithoutTracksIsNone) {
    ORVLibraryController store;
    store.addMixtapeToLibrary(*makeMixtape(1, "Empty", {}));
    EXPECT_EQ(store.randomTrack(), nullptr);
}

TEST_F(LibraryStoreTest, AWriteThatFailsPartWayLeavesThePreviousIndexWhole) {
    ORVLibraryController store;
    auto mixtape = makeMixtape(8, "Safe", {{80, 1, "A"}, {81, 2, "B"}});
    store.addTrackToLibrary(*trackAt(mixtape, 0));
    store.flush();
    const auto before = core::readFile(ORVLibraryController::indexFilePath());
    ASSERT_TRUE(before);

    // Let files grow no larger than the old index: the new, longer one cannot be written whole.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = before->size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    store.addTrackToLibrary(*trackAt(mixtape, 1));
    store.flush(); // the worker writes within the limit
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(core::readFile(ORVLibraryController::indexFilePath()), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() / "Documents"),
                            std::filesystem::directory_iterator()),
              1); // no temporary file is left behind
    ORVLibraryController reopened;
    ASSERT_EQ(reopened.mixtapes().size(), 1u);
    EXPECT_EQ(reopened.mixtapes()[0]->tracks().size(), 1u);

    // The change stayed in memory and reaches the file at the next successful save.
    store.addMixtapeToLibrary(*makeMixtape(9, "Next", {}));
    store.flush();
    ORVLibraryController later;
    EXPECT_EQ(later.mixtapes().size(), 2u);
    EXPECT_EQ(later.mixtapes()[1]->tracks().size(), 2u);
}

} // namespace
