/*
 * Drives ORVLibraryController through real files in a temporary home and checks both what it holds
 * in memory and what it leaves on disk. Mixtapes built in memory are added to or removed from a
 * store, then flush or the store's destruction waits for the save, and a second store or the raw
 * index bytes show the result. Two orders matter throughout: mixtapeBuffer gives the entries in
 * file order, where a changed entry moves to the end, while mixtapes lists them by title. Later
 * tests start from index files written by hand, hold the save worker through its observer, and
 * kill a forked child in mid-save.
 */
#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using core::plist::Value;

// Tracks keep the order of their specs, so the index given to trackAt is the place in the braces
// and has nothing to do with position.
struct TrackSpec {
    std::int32_t identifier;
    std::int32_t position;
    const char* title;
};

// All mixtapes made here share artist 7, and the empty twitter string is set on purpose: it has to
// come back as an empty string and not as a missing value.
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
        // The track is given its mixtape here because addTrackToLibrary receives a track alone,
        // yet has to file it under the right entry.
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(s.identifier);
        track->setPosition(s.position);
        track->setTitle(std::string(s.title));
        // The duration follows from the position, so position 1 gives 181, the number the first
        // test looks for in the saved entry.
        track->setDuration(180 + s.position);
        tracks.push_back(track);
    }
    mixtape->setTracks(tracks);
    return mixtape;
}

// at() throws on an index past the end, so a wrong index fails the test instead of reading stray
// memory.
std::shared_ptr<ORVTrack> trackAt(const std::shared_ptr<ORVMixtape>& mixtape, std::size_t i) {
    return mixtape->tracks().at(i);
}

// Stands in for a finished download. The temporary stream closes at the end of the statement, so
// the file is complete when the function returns.
void touchAudioFile(std::int32_t identifier) {
    std::ofstream(filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3")) << "ID3";
}

bool audioFileExists(std::int32_t identifier) {
    return std::filesystem::exists(filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3"));
}

// Reads the raw entries and so shows file order. The cast keeps only 32 bits, which would turn
// 4294967301 into 5, so use it only with small identifiers.
std::vector<std::int32_t> entryIdentifiers(ORVLibraryController& store) {
    std::vector<std::int32_t> ids;
    for (const auto& e : store.mixtapeBuffer()) {
        ids.push_back(static_cast<std::int32_t>(*e.find("identifier")->integer()));
    }
    return ids;
}

class LibraryStoreTest : public ::testing::Test {
  protected:
    // Built before each test body and destroyed after it, so a store that is local to the body is
    // gone before its home directory is.
    testsupport::TempHome home;
};

TEST_F(LibraryStoreTest, FirstDownloadOfATrackMakesOneEntrySavedWithTheBackupMark) {
    auto mixtape = makeMixtape(11, "Summer", {{101, 1, "Intro"}});
    {
        // No flush is called: the inner scope destroys the store, and the file checks below hold
        // only if destruction waits for the pending save.
        ORVLibraryController store;
        store.addTrackToLibrary(*trackAt(mixtape, 0));
    }
    const auto path = ORVLibraryController::indexFilePath();
    ASSERT_EQ(path, home.path() / "Documents" / "mixtapes.plist");
    // The probe asks whether this file system takes extended attributes at all. Where it does not,
    // the mark cannot be checked and the test goes on without it.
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
    // Comparing the whole dictionary also rules out extra keys: no file location is stored with a
    // track.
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
    // Since the saved track has no location, this path must have been worked out from identifier
    // 101 on reading.
    EXPECT_EQ(track->playURL()->filePath(), home.path() / "Documents" / "101.mp3");
    // Compares pointers: the track must lead back to the very record that lists it, not to an
    // equal copy.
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
    // Mixtape 1 already has an entry, so the track joins it and the entry moves behind mixtape 2,
    // turning {1, 2} into {2, 1}. The track with position 2 was added after the one with position
    // 5 and must still come first.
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
    // Track 30 was added twice and track 31 once, which makes three. Removing 30 must take out
    // both copies, although there is a single 30.mp3 to delete.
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
    // The array holds pointers to the two shared pointers, hence the double dereference in the
    // inner loop.
    for (auto* m : {&mixtape, &other}) {
        for (const auto& t : (*m)->tracks()) {
            store.addTrackToLibrary(*t);
            touchAudioFile(t->identifier());
        }
    }
    std::ofstream(filePathForFileInDocumentsDirectory("4.png")) << "png";
    store.removeMixtapeFromLibrary(*mixtape);
    // The first store is still alive when the second one opens the index, so the save has to be
    // finished explicitly before that.
    store.flush();
    EXPECT_FALSE(audioFileExists(40));
    EXPECT_FALSE(audioFileExists(41));
    EXPECT_TRUE(audioFileExists(50));
    EXPECT_TRUE(std::filesystem::exists(filePathForFileInDocumentsDirectory("4.png")));
    EXPECT_FALSE(store.mixtapeBufferContainsMixtape(*mixtape));
    ORVLibraryController reopened;
    // Only mixtape 5 may be left on disk; the checks above looked at the audio files and at the
    // first store's memory.
    EXPECT_EQ(entryIdentifiers(reopened), (std::vector<std::int32_t>{5}));
}

TEST_F(LibraryStoreTest, AMixtapeTheStoreDoesNotHoldChangesNothing) {
    ORVLibraryController store;
    auto held = makeMixtape(6, "Held", {{60, 1, "A"}});
    auto stranger = makeMixtape(7, "Stranger", {{70, 1, "B"}});
    store.addTrackToLibrary(*trackAt(held, 0));
    store.flush();
    // The bytes are taken after a flush, so they are the settled state. Comparing them later shows
    // that removing an unknown track or mixtape neither changes the index nor touches 70.mp3.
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
    // Identifiers rise in the order of adding, so neither that order nor the identifiers can
    // produce the expected list by chance.
    int id = 100;
    for (const char* title : {"apple", "Zebra", "Étoile", "Apple", "zoo"}) {
        store.addMixtapeToLibrary(*makeMixtape(id++, std::string(title), {}));
    }
    store.addMixtapeToLibrary(*makeMixtape(id++, std::nullopt, {}));
    std::vector<std::optional<std::string>> titles;
    for (const auto& m : store.mixtapes()) {
        titles.push_back(m->title());
    }
    // A missing title sorts before all others. Then code units decide: A is 0x41, Z is 0x5A, a is
    // 0x61 and z is 0x7A, so Zebra comes before apple, and É, at 0xC9, comes after zoo.
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{std::nullopt, "Apple", "Zebra", "apple", "zoo",
                                                               "Étoile"}));
}

TEST_F(LibraryStoreTest, AnEmptyOrNonArrayIndexIsAnEmptyLibrary) {
    // Three kinds of index without a usable list: an empty file, text that is no property list,
    // and a valid one whose root is a dictionary. The loop only reads, so no save replaces the
    // file between passes.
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
    // A fixed seed makes the draws repeat from run to run, so the tolerances below cannot fail now
    // and then by chance.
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
    // The entry exists but has nothing to pick, which is a different path to null than the empty
    // library tested above.
    store.addMixtapeToLibrary(*makeMixtape(1, "Empty", {}));
    EXPECT_EQ(store.randomTrack(), nullptr);
}

TEST_F(LibraryStoreTest, AWriteThatFailsPartWayLeavesThePreviousIndexWhole) {
    ORVLibraryController store;
    auto mixtape = makeMixtape(8, "Safe", {{80, 1, "A"}, {81, 2, "B"}});
    store.addTrackToLibrary(*trackAt(mixtape, 0));
    store.flush();
    // Needed twice: its size sets the limit for the next write, and its bytes are what must still
    // be on disk afterwards.
    const auto before = core::readFile(ORVLibraryController::indexFilePath());
    ASSERT_TRUE(before);

    // Let files grow no larger than the old index: the new, longer one cannot be written whole.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored, the write call fails with an error that the store can handle.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again. The 16 spare bytes are far fewer than the XML of one more track takes.
    small.rlim_cur = before->size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    store.addTrackToLibrary(*trackAt(mixtape, 1));
    // The limit holds for the whole process, worker thread included, so the save must have run
    // before the old limit is put back. Without this flush it might run later and succeed.
    store.flush(); // the worker writes within the limit
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(core::readFile(ORVLibraryController::indexFilePath()), before);
    // Counts what is in Documents: the index itself should be the one entry.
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
    // Next sorts before Safe, so index 1 is mixtape 8, now with the track whose save had failed.
    EXPECT_EQ(later.mixtapes()[1]->tracks().size(), 2u);
}

// --- Index files the store did not write -------------------------------------------------------

std::string xmlIndex(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n" + entries +
           "</array>\n</plist>\n";
}

// One mixtape entry with one track, as XML; extra goes into the entry's dictionary as it stands.
std::string xmlEntry(const std::string& identifier, const std::string& title, std::int32_t trackIdentifier,
                     const std::string& extra = "") {
    // Identifier and title are pasted in without escaping, which lets a case pass raw control
    // characters, character references or a number wider than 32 bits. A caller who wants a plain
    // & in a title has to escape it.
    return "<dict><key>identifier</key><integer>" + identifier + "</integer><key>title</key><string>" +
           title + "</string><key>tracks</key><array><dict><key>identifier</key><integer>" +
           std::to_string(trackIdentifier) +
           "</integer><key>position</key><integer>1</integer><key>duration</key><integer>200</integer>"
           "</dict></array><key>artist</key><dict><key>identifier</key><integer>0</integer></dict>" +
           extra + "</dict>\n";
}

// Puts an extra key with depth arrays inside one another into an entry, to test how deep nesting
// is read.
std::string nestedArrays(std::size_t depth) {
    std::string text = "<key>extra</key>";
    // One level takes 15 characters, 7 to open and 8 to close, and the key takes 16, which the 32
    // cover. At 200000 levels that is about 3 MB, reserved in one go.
    text.reserve(depth * 15 + 32);
    for (std::size_t i = 0; i < depth; ++i) {
        text += "<array>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "</array>";
    }
    return text;
}

// The binary form of an XML property list, as libplist writes it.
std::string binaryForm(const std::string& xml) {
    // libplist hands over both the node and the byte buffer, so both must be released here, after
    // the bytes are copied into out. The calls' results are not checked, so the input has to be a
    // well-formed XML property list.
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(node);
    return out;
}

std::vector<std::filesystem::path> keptIndexFiles(const std::filesystem::path& documents) {
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(documents)) {
        // Matches only the prefix, as the rest of the name differs from one kept file to the next.
        if (e.path().filename().string().starts_with("mixtapes.plist.unreadable-")) {
            kept.push_back(e.path());
        }
    }
    // A directory is iterated in no particular order, so sorting gives callers a stable one.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Goes through mixtapes, so the titles come sorted and without entries the store cannot list,
// unlike a walk over mixtapeBuffer.
std::vector<std::string> listedTitles(ORVLibraryController& store) {
    std::vector<std::string> titles;
    for (const auto& m : store.mixtapes()) {
        titles.push_back(m->title().value_or("(none)"));
    }
    return titles;
}

// One damaged or unusual index with its expected outcome. Either the file can be read as a list
// and its entries live on in the next save, or it cannot, and then it lists nothing, is kept aside
// and the new index holds only the added mixtape.
struct BadIndexCase {
    const char* name;
    std::string contents;
    std::vector<std::string> listed;      // what mixtapes lists, in its order
    bool keptAside;                       // whether the first save keeps the file under a name of its own
    std::vector<std::string> savedTitles; // the entries of the index the first save writes, in file order
};

std::vector<BadIndexCase> badIndexCases() {
    // File order is One, Two, Three while the listing is One, Three, Two, so this input tells the
    // two orders apart.
    const std::string three =
        xmlIndex(xmlEntry("1", "One", 10) + xmlEntry("2", "Two", 20) + xmlEntry("3", "Three", 30));
    // In ControlCharacters the listing shows the characters as read, but the save swaps 0x01 and
    // 0x1F for U+FFFD (EF BF BD) and keeps tab and carriage return. The literals are split so that
    // the C after an escape is not taken as another hex digit. In HugeIdentifier, 4294967301 is
    // 2^32 + 5: cut to 32 bits it would collide with entry 5. That entry is left out of the
    // listing yet stays in the file.
    return {
        {"BinaryForm", binaryForm(three), {"One", "Three", "Two"}, false, {"One", "Two", "Three", "New"}},
        {"Nested600Deep", xmlIndex(xmlEntry("1", "One", 10, nestedArrays(600))), {}, true, {"New"}},
        {"Nested200000Deep", xmlIndex(xmlEntry("1", "One", 10, nestedArrays(200000))), {}, true, {"New"}},
        {"ControlCharacters",
         xmlIndex(xmlEntry("1", "Tab\tCtl\x01&#x1F;Cr&#13;", 10)),
         {"Tab\tCtl\x01\x1f"
          "Cr\r"},
         false,
         {"Tab\tCtl\xEF\xBF\xBD\xEF\xBF\xBD"
          "Cr\r",
          "New"}},
        {"NulReference", xmlIndex(xmlEntry("1", "Nul&#0;Byte", 10)), {}, true, {"New"}},
        {"HugeIdentifier",
         xmlIndex(xmlEntry("4294967301", "Huge", 1) + xmlEntry("5", "Five", 50)),
         {"Five"},
         false,
         {"Huge", "Five", "New"}},
        {"NotAnArray", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", {}, true, {"New"}},
    };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the object's bytes.
void PrintTo(const BadIndexCase& c, std::ostream* os) { *os << c.name; }

// Takes the temporary home from the fixture and GetParam from the interface, so each case starts
// in a fresh directory.
class BadIndexTest : public LibraryStoreTest, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadIndexTest, ListsWhatCanBeReadAndTheNextSaveLosesNothing) {
    const auto& c = GetParam();
    const auto path = ORVLibraryController::indexFilePath();
    { std::ofstream(path, std::ios::binary) << c.contents; }
    ORVLibraryController store;
    // The listing is checked before any change, so it shows what was read from the given file
    // alone.
    EXPECT_EQ(listedTitles(store), c.listed);

    ::testing::internal::CaptureStderr();
    // Capturing starts before this line because the worker may report a kept file at any moment
    // after the change.
    store.addTrackToLibrary(*trackAt(makeMixtape(9, "New", {{90, 1, "Fresh"}}), 0));
    // Ends the save, and with it any console output, before the capture is closed.
    store.flush();
    const std::string console = ::testing::internal::GetCapturedStderr();

    const auto kept = keptIndexFiles(home.path() / "Documents");
    // Keeping a file aside must come with exactly one console line that names it; an index that
    // could be read must cause neither a kept file nor any output.
    if (c.keptAside) {
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(core::readFile(kept[0]), c.contents) << "kept byte for byte";
        const std::string stamp =
            kept[0].filename().string().substr(std::string("mixtapes.plist.unreadable-").size());
        // The stamp has eight characters, a T, six more and a Z: 8 + 1 + 6 + 1 = 16, which puts T
        // at index 8 and Z at index 15.
        EXPECT_TRUE(stamp.size() == 16 && stamp[8] == 'T' && stamp[15] == 'Z') << stamp;
        EXPECT_NE(console.find(kept[0].string()), std::string::npos) << console;
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    } else {
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(console, "");
    }

    const auto text = core::readFile(path);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // A raw carriage return is ruled out too, because an XML reader would turn it into a newline.
    // As the title in ControlCharacters must still end in one, it has to be written as a
    // reference.
    EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char ch) {
        return static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n';
    })) << "only what XML 1.0 holds";
    const auto saved = core::plist::fromXML(*text);
    ASSERT_TRUE(saved && saved->array());
    // Taken from the array in the file and not from a store, so entries that a listing leaves out,
    // such as Huge, are counted as well.
    std::vector<std::string> savedTitles;
    for (const auto& entry : *saved->array()) {
        savedTitles.push_back(*entry.find("title")->string());
    }
    EXPECT_EQ(savedTitles, c.savedTitles);
}

// The lambda turns the case's name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadIndexTest, ::testing::ValuesIn(badIndexCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryStoreTest, AnIdentifierOutside32BitsIsKeptAndNeverMatched) {
    std::ofstream(ORVLibraryController::indexFilePath())
        << xmlIndex(xmlEntry("4294967301", "Huge", 1) + xmlEntry("5", "Five", 50));
    touchAudioFile(1);
    touchAudioFile(50);
    ORVLibraryController store;
    const auto five = makeMixtape(5, "Five", {{50, 1, "x"}});
    ASSERT_TRUE(store.mixtapeBufferContainsMixtape(*five));
    EXPECT_EQ(*store.mixtapeInfoForMixtape(*five)->find("title")->second.string(), "Five");

    store.removeMixtapeFromLibrary(*five);
    store.flush();
    EXPECT_FALSE(audioFileExists(50));
    EXPECT_TRUE(audioFileExists(1)) << "the other entry's track keeps its audio";
    EXPECT_FALSE(store.mixtapeBufferContainsMixtape(*five));
    const auto saved = core::plist::readFile(ORVLibraryController::indexFilePath());
    ASSERT_TRUE(saved && saved->array());
    ASSERT_EQ(saved->array()->size(), 1u);
    // Compared as a 64-bit number, which proves that the value went through reading and saving
    // without being cut.
    EXPECT_EQ(saved->array()->front().find("identifier")->integer(), std::int64_t{4294967301});
    EXPECT_EQ(*saved->array()->front().find("title")->string(), "Huge");
}

TEST_F(LibraryStoreTest, AnIndexKeptAsideIsNeverOverwrittenByALaterOne) {
    const auto path = ORVLibraryController::indexFilePath();
    // Both passes use the same home and follow each other quickly, so the second file is set aside
    // while the first one kept is still there.
    for (const char* contents : {"first damaged index", "second damaged index"}) {
        { std::ofstream(path, std::ios::trunc) << contents; }
        ORVLibraryController store;
        ::testing::internal::CaptureStderr();
        store.addMixtapeToLibrary(*makeMixtape(1, "New", {}));
        store.flush();
        ::testing::internal::GetCapturedStderr();
    }
    const auto kept = keptIndexFiles(home.path() / "Documents");
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& k : kept) {
        contents.push_back(*core::readFile(k));
    }
    // Which kept file has which text is not fixed by the test, so the contents are sorted before
    // they are compared.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damaged index", "second damaged index"}));
}

TEST_F(LibraryStoreTest, TitlesWithCharactersXMLCannotHoldAreSavedWholeWithReplacements) {
    std::string title = "Nul";
    // Appended as a single character, because a string built from a literal would stop at the
    // first zero byte.
    title += '\0';
    title += "Byte\x02 & <end>";
    {
        ORVLibraryController store;
        store.addTrackToLibrary(*trackAt(makeMixtape(1, title, {{10, 1, "Track"}}), 0));
    }
    ORVLibraryController reopened;
    ASSERT_EQ(reopened.mixtapes().size(), 1u);
    // The zero byte and 0x02 each come back as U+FFFD, while & and the angle brackets return
    // unchanged. The literal is split because the B of Byte would otherwise count as a hex digit.
    EXPECT_EQ(reopened.mixtapes()[0]->title(), std::optional<std::string>("Nul\xEF\xBF\xBD"
                                                                          "Byte\xEF\xBF\xBD & <end>"));
}

// A library of some size, so that writing it takes a while.
void writeLibraryOf(std::int32_t mixtapes) {
    core::plist::Array entries;
    // Mixtape m gets the tracks m * 100 to m * 100 + 19, so track identifiers never overlap:
    // mixtape 1 has 100 to 119. Other tests rely on this and on the title pattern when they
    // rebuild a mixtape to change its entry.
    for (std::int32_t m = 0; m < mixtapes; ++m) {
        core::plist::Array tracks;
        for (std::int32_t t = 0; t < 20; ++t) {
            tracks.push_back(core::plist::Dictionary{{"identifier", Value(m * 100 + t)},
                                                     {"position", Value(t + 1)},
                                                     {"title", Value("Track " + std::to_string(t))},
                                                     {"duration", Value(200)}});
        }
        entries.push_back(
            core::plist::Dictionary{{"identifier", Value(m)},
                                    {"title", Value("Mixtape " + std::to_string(m))},
                                    {"tracks", Value(std::move(tracks))},
                                    {"artist", Value(core::plist::Dictionary{{"identifier", Value(0)}})}});
    }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
    // failure here does not stop the calling test.
    ASSERT_TRUE(core::writeFileAtomically(ORVLibraryController::indexFilePath(),
                                          core::plist::toXML(Value(std::move(entries)))));
}

TEST_F(LibraryStoreTest, EachSaveWritesTheWholeListAsItStandsInMemory) {
    // Saves keep the text of the entries that did not change; what they write must still be the
    // list as it is, after every kind of change.
    writeLibraryOf(5);
    ORVLibraryController store;
    const auto fresh = makeMixtape(7, "Fresh", {{701, 2, "b"}, {702, 1, "a"}});
    // Reads the order from disk through a new store, so flush must come before each call.
    auto reopenedOrder = [] {
        ORVLibraryController reopened;
        return entryIdentifiers(reopened);
    };
    store.addTrackToLibrary(*trackAt(fresh, 0)); // a new entry
    store.flush();
    EXPECT_EQ(reopenedOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 7}));
    store.addTrackToLibrary(*trackAt(fresh, 1)); // a change to the last entry
    store.addTrackToLibrary(
        *trackAt(makeMixtape(2, "Mixtape 2", {{299, 30, "late"}}), 0)); // one in the middle
    store.flush();
    // Mixtape 7 was last already and stays behind 4, then 2 leaves the middle and goes to the end.
    EXPECT_EQ(reopenedOrder(), (std::vector<std::int32_t>{0, 1, 3, 4, 7, 2}));
    store.removeTrackFromLibrary(*trackAt(makeMixtape(1, "Mixtape 1", {{100, 1, "Track 0"}}), 0));
    store.removeMixtapeFromLibrary(*makeMixtape(3, "Mixtape 3", {}));
    store.flush();
    // Losing a track also counts as a change, so mixtape 1 moves to the end, and mixtape 3 is
    // gone.
    EXPECT_EQ(reopenedOrder(), (std::vector<std::int32_t>{0, 4, 7, 2, 1}));
    // The strictest check: the file must equal, byte for byte, the whole list serialized afresh,
    // whatever text was reused along the way.
    EXPECT_EQ(core::readFile(ORVLibraryController::indexFilePath()),
              core::plist::toXML(store.mixtapeBuffer()));
}

// Every field of the records a listing gives, in order, as text.
std::string describeListing(const std::vector<std::shared_ptr<ORVMixtape>>& records) {
    std::string out;
    // Quotes mark a present string and a dash a missing one, so an empty name and no name do not
    // look the same.
    auto text = [](const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : std::string("-"); };
    for (const auto& m : records) {
        out += std::to_string(m->identifier()) + " " + text(m->title()) + " by " +
               std::to_string(m->artist()->identifier()) + " " + text(m->artist()->name()) + " " +
               text(m->artist()->twitter()) + (m->hasTrackList() ? "" : " (no list)") + "\n";
        for (const auto& t : m->tracks()) {
            out += "  " + std::to_string(t->identifier()) + " #" + std::to_string(t->position()) + " " +
                   text(t->title()) + " " + std::to_string(t->duration()) + "s " +
                   (t->playURL() ? t->playURL()->absoluteString() : "-") +
                   (t->mixtape() == m ? "" : " (not of its mixtape)") + "\n";
        }
    }
    return out;
}

TEST_F(LibraryStoreTest, EachListingShowsTheListAsItStandsInMemory) {
    // A listing reuses what it read of the entries that did not change; after every kind of change
    // it must list what a store reading the saved index lists.
    writeLibraryOf(4);
    ORVLibraryController store;
    // Flushes first, so that the second store reads the state the live one has in memory.
    auto reopenedListing = [&store] {
        store.flush();
        ORVLibraryController reopened;
        return describeListing(reopened.mixtapes());
    };
    // Listing once before any change gives the store something to reuse in the listings that
    // follow.
    const auto first = store.mixtapes();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(describeListing(first), reopenedListing());

    const auto fresh = makeMixtape(9, "A fresh one", {{901, 2, "b"}, {902, 1, "a"}});
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a new entry", [&] { store.addTrackToLibrary(*trackAt(fresh, 0)); }},
        {"a track before the others", [&] { store.addTrackToLibrary(*trackAt(fresh, 1)); }},
        {"a track in the middle entry",
         [&] {
             store.addTrackToLibrary(*trackAt(makeMixtape(2, "Mixtape 2", {{299, 30, "late"}}), 0));
         }},
        {"a track removed",
         [&] {
             store.removeTrackFromLibrary(*trackAt(makeMixtape(1, "Mixtape 1", {{100, 1, "Track 0"}}), 0));
         }},
        {"a mixtape removed", [&] { store.removeMixtapeFromLibrary(*makeMixtape(3, "Mixtape 3", {})); }},
        {"an entry without tracks", [&] { store.addMixtapeToLibrary(*makeMixtape(12, std::nullopt, {})); }},
        {"a title changed in the handed-out list, then an entry added",
         [&] {
             // Edits the entry through the reference, without a call that tells the store about
             // it. The add that follows triggers the save, and both the listing and the file must
             // show the new title.
             store.mixtapeBuffer().front().dictionary()->at("title") = Value("Renamed");
             store.addMixtapeToLibrary(*makeMixtape(13, "Last", {}));
         }},
    };
    // The changes build on one another, so their order matters: each step is checked against the
    // state the earlier ones left.
    for (const auto& [change, apply] : changes) {
        apply();
        const auto records = store.mixtapes();
        EXPECT_EQ(describeListing(records), reopenedListing()) << change;
        // records is still held here, so its objects' addresses cannot be reused, and a different
        // pointer really means a different record.
        EXPECT_NE(records.front(), store.mixtapes().front()) << change << ": every listing is fresh";
    }
    const auto last = store.mixtapes();
    // Four entries, plus 9, 12 and 13, less 3, make six. The front of the buffer is mixtape 0 by
    // then, as it is the one original entry that was never touched, so it carries the new title
    // and sorts last.
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[0]->title(), std::nullopt);
    EXPECT_EQ(last[5]->title(), std::optional<std::string>("Renamed"));
}

// --- The save worker ---------------------------------------------------------------------------

TEST_F(LibraryStoreTest, ANewerSaveReplacesOneThatHasNotStarted) {
    ORVLibraryController store;
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int started = 0;
    // The observer runs on the worker and uses locals that are declared after the store and so die
    // before it. The flush below makes sure that no save is left to start by then.
    store.setSaveObserverForTesting([&](ORVLibraryController::SaveStep step) {
        if (step != ORVLibraryController::SaveStep::starting) {
            return;
        }
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the main thread read started. Once release is
        // true the condition holds at once, so a later save passes without stopping.
        changed.wait(lock, [&] { return release; }); // the first save to start is held
    });
    const auto tracks =
        makeMixtape(1, "Many", {{10, 1, "a"}, {11, 2, "b"}, {12, 3, "c"}, {13, 4, "d"}})->tracks();
    store.addTrackToLibrary(*tracks[0]);
    {
        std::unique_lock lock(mutex);
        // Until the first save has started, a further add could replace it, and the count of two
        // would no longer be certain.
        changed.wait(lock, [&] { return started == 1; });
    }
    for (std::size_t i = 1; i < tracks.size(); ++i) {
        store.addTrackToLibrary(*tracks[i]); // each replaces the one waiting behind the held save
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    store.flush();
    // Four adds lead to two saves: the one that was held with the first track, and a single one
    // for the last state with all four.
    EXPECT_EQ(started, 2);
    ORVLibraryController reopened;
    ASSERT_EQ(reopened.mixtapes().size(), 1u);
    EXPECT_EQ(reopened.mixtapes()[0]->tracks().size(), 4u);
}

// Mixtape 75 lies within the 150 that writeLibraryOf makes, so this changes an existing entry and
// the number of mixtapes stays the same. Track 99999 is new, as the highest one written is 149 *
// 100 + 19 = 14919.
std::shared_ptr<ORVMixtape> mixtapeForKillTest() {
    return makeMixtape(75, "Mixtape 75", {{99999, 1, "Fresh"}});
}

// A kill at a named step has one certain outcome. A kill after a delay races with the worker, so
// there both outcomes are accepted.
struct KillPoint {
    const char* name;
    std::optional<ORVLibraryController::SaveStep> atStep; // killed there, on the worker
    int afterMicroseconds; // else killed on the main thread this long after the change
    enum class Expect { previous, changed, either } expect;
};

void PrintTo(const KillPoint& point, std::ostream* os) { *os << point.name; }

class SaveKillTest : public LibraryStoreTest, public ::testing::WithParamInterface<KillPoint> {};

// The process dies between the change in memory and the end of the worker's write: the index on
// disk is then the previous one or the changed one, whole, never anything else.
TEST_P(SaveKillTest, TheIndexIsThePreviousOrTheNewOneWhole) {
    using Step = ORVLibraryController::SaveStep;
    const auto& point = GetParam();
    const auto path = ORVLibraryController::indexFilePath();
    // 150 mixtapes with 20 tracks each make 3000 tracks, which gives the timed kills a write long
    // enough to fall into.
    writeLibraryOf(150);
    const auto previous = core::readFile(path);
    ASSERT_TRUE(previous);
    std::optional<std::string> changed;
    {
        // A trial run of the same change, finished by the store's destruction, gives the exact
        // bytes that a completed save leaves.
        ORVLibraryController store;
        store.addTrackToLibrary(*trackAt(mixtapeForKillTest(), 0));
    }
    changed = core::readFile(path);
    ASSERT_TRUE(changed && *changed != *previous);
    // Puts the old index back, so the child process starts from it.
    ASSERT_TRUE(core::writeFileAtomically(path, *previous));

    // The block runs in a forked child, which shares the home directory but not the parent's
    // threads, so it builds a store and worker of its own. If the observer does not fire, the
    // child leaves with code 3 and the expectation of SIGKILL fails.
    EXPECT_EXIT(
        {
            ORVLibraryController store;
            store.mixtapeBuffer();
            if (point.atStep) {
                // The step is copied into the lambda, since the observer is called later and on
                // another thread.
                store.setSaveObserverForTesting([step = *point.atStep](Step now) {
                    if (now == step) {
                        ::kill(::getpid(), SIGKILL);
                    }
                });
            }
            store.addTrackToLibrary(*trackAt(mixtapeForKillTest(), 0));
            if (!point.atStep) {
                if (point.afterMicroseconds > 0) {
                    ::usleep(static_cast<useconds_t>(point.afterMicroseconds));
                }
                ::kill(::getpid(), SIGKILL);
            }
            store.flush();
            std::_Exit(3); // not reached: the observer has killed the process
        },
        ::testing::KilledBySignal(SIGKILL), "");

    const auto onDisk = core::readFile(path);
    ASSERT_TRUE(onDisk);
    // The files are compared inside EXPECT_TRUE, so a failure does not print two whole indexes.
    switch (point.expect) {
    case KillPoint::Expect::previous:
        EXPECT_TRUE(*onDisk == *previous);
        break;
    case KillPoint::Expect::changed:
        EXPECT_TRUE(*onDisk == *changed);
        break;
    case KillPoint::Expect::either:
        EXPECT_TRUE(*onDisk == *previous || *onDisk == *changed);
        break;
    }
    ORVLibraryController reopened; // and it reads as a library
    // The change adds a track to an existing mixtape, so the count is 150 whichever version was
    // found.
    EXPECT_EQ(reopened.mixtapes().size(), 150u);
}

// Up to and including writtenNotRenamed the index must still be the old one, so the rename is what
// makes the new one count; at finished it must be in place.
INSTANTIATE_TEST_SUITE_P(
    Points, SaveKillTest,
    ::testing::Values(KillPoint{"RightAfterTheChange", std::nullopt, 0, KillPoint::Expect::either},
                      KillPoint{"After200Microseconds", std::nullopt, 200, KillPoint::Expect::either},
                      KillPoint{"After2Milliseconds", std::nullopt, 2000, KillPoint::Expect::either},
                      KillPoint{"AsTheWorkerStarts", ORVLibraryController::SaveStep::starting, 0,
                                KillPoint::Expect::previous},
                      KillPoint{"WrittenButNotRenamed", ORVLibraryController::SaveStep::writtenNotRenamed, 0,
                                KillPoint::Expect::previous},
                      KillPoint{"OnceRenamed", ORVLibraryController::SaveStep::finished, 0,
                                KillPoint::Expect::changed}),
    [](const auto& info) { return std::string(info.param.name); });

// In the child, std::exit runs while the worker is still in its 50 ms pause, so the save can reach
// the disk only if ending the process waits for it. The parent then reads the result with a store
// of its own. The shared store is used only in the child, so none of its state carries over to
// other tests.
TEST_F(LibraryStoreTest, TheProcessEndsOnlyOnceTheSharedStoresLastSaveIsOnDisk) {
    EXPECT_EXIT(
        {
            auto& store = ORVLibraryController::sharedLibraryController();
            store.setSaveObserverForTesting([](ORVLibraryController::SaveStep step) {
                if (step == ORVLibraryController::SaveStep::starting) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a slow disk
                }
            });
            store.addTrackToLibrary(*trackAt(makeMixtape(3, "Last", {{30, 1, "Words"}}), 0));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ORVLibraryController reopened;
    EXPECT_EQ(listedTitles(reopened), (std::vector<std::string>{"Last"}));
}

} // namespace
