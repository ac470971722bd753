#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Files.h"
#include "core/Folders.h"
#include "core/OperationQueue.h"
#include "core/RunLoop.h"
#include "net/URL.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>

namespace {

using core::plist::Array;
using core::plist::Dictionary;
using core::plist::Value;

constexpr const char* kIndexFileName = "mixtapes.plist";

// The integer under key, 0 when it is missing or not an integer.
std::int64_t integerOf(const Dictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    return it == dict.end() ? 0 : it->second.integer().value_or(0);
}

// An identifier as a record holds it; none when it does not fit in 32 bits (such an entry or track
// stays in the file but is never listed, matched or given an audio file).
std::optional<std::int32_t> recordIdentifierOf(const Dictionary& dict) {
    const std::int64_t identifier = integerOf(dict, "identifier");
    if (identifier < std::numeric_limits<std::int32_t>::min() ||
        identifier > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(identifier);
}

// The entry's identifier when it names a mixtape: present and an integer.
std::optional<std::int64_t> matchingIdentifierOf(const Dictionary& dict) {
    const Value* identifier = nullptr;
    if (auto it = dict.find("identifier"); it != dict.end()) {
        identifier = &it->second;
    }
    return identifier != nullptr ? identifier->integer() : std::nullopt;
}

std::optional<std::string> stringOf(const Dictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.string() == nullptr) {
        return std::nullopt;
    }
    return *it->second.string();
}

const Array* tracksOf(const Dictionary& entry) {
    auto it = entry.find("tracks");
    return it == entry.end() ? nullptr : it->second.array();
}

std::filesystem::path audioFilePath(std::int32_t identifier) {
    return filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3");
}

void deleteAudioFile(std::int32_t identifier) {
    std::error_code ignored; // a file that is already gone is no error
    std::filesystem::remove(audioFilePath(identifier), ignored);
}

// The file URLs of "%d.mp3" in the Documents folder, which is looked up and made into a URL once
// per use; each file's URL copies the folder's and escapes only the file's name.
class AudioFileURLs {
  public:
    AudioFileURLs() : folder_(net::URL::fileURL(core::Folders::documentsDirectory())) {}

    net::URL forIdentifier(std::int32_t identifier) const {
        char name[24];
        const auto end = std::to_chars(name, name + sizeof name, identifier).ptr;
        std::copy_n(".mp3", 4, end);
        return folder_.appendingFilePath(std::string_view(name, static_cast<std::size_t>(end - name) + 4));
    }

  private:
    net::URL folder_;
};

Dictionary trackEntry(const ORVTrack& track) {
    Dictionary entry{{"position", Value(track.position())},
                     {"duration", Value(track.duration())},
                     {"identifier", Value(track.identifier())}};
    if (track.title()) {
        entry.emplace("title", Value(*track.title()));
    }
    return entry;
}

bool sameTrackEntry(const Value& a, const Value& b) {
    const auto* x = a.dictionary();
    const auto* y = b.dictionary();
    if (x == nullptr || y == nullptr) {
        return false;
    }
    for (const char* key : {"position", "title", "duration", "identifier"}) {
        const Value* vx = a.find(key);
        const Value* vy = b.find(key);
        if ((vx == nullptr) != (vy == nullptr) || (vx != nullptr && !(*vx == *vy))) {
            return false;
        }
    }
    return true;
}

// The entry as a mixtape of the library, or none when it is not one that is listed.
const Dictionary* listedEntry(const Value& value) {
    const auto* entry = value.dictionary();
    return entry != nullptr && recordIdentifierOf(*entry) ? entry : nullptr;
}

// What the records of a listed entry take from it, read once from its dictionaries.
struct Listing {
    struct Track {
        std::optional<std::string> title;
        std::int32_t identifier = 0;
        std::int32_t position = 0;
        std::int32_t duration = 0;
    };
    std::int32_t identifier = 0;
    std::optional<std::string> title;
    icu::UnicodeString sortKey; // the title in UTF-16: titles compare by code units
    std::int32_t artistIdentifier = 0;
    std::optional<std::string> artistName;
    std::optional<std::string> artistTwitter;
    std::vector<Track> tracks; // in stored order, without those whose identifier does not fit
};

// A track dictionary's fields, read in one pass over its keys; none when its identifier does not
// fit in 32 bits. Durations and positions are narrowed to the records' fields.
std::optional<Listing::Track> listedTrackOf(const Dictionary& track) {
    Listing::Track fields;
    for (const auto& [storedKey, value] : track) {
        const std::string_view key = storedKey; // compares lengths before bytes
        if (key == "title") {
            if (const std::string* title = value.string()) {
                fields.title = *title;
            }
        } else if (key == "identifier") {
            const std::int64_t identifier = value.integer().value_or(0);
            if (identifier < std::numeric_limits<std::int32_t>::min() ||
                identifier > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            fields.identifier = static_cast<std::int32_t>(identifier);
        } else if (key == "position") {
            fields.position = static_cast<std::int32_t>(value.integer().value_or(0));
        } else if (key == "duration") {
            fields.duration = static_cast<std::int32_t>(value.integer().value_or(0));
        }
    }
    return fields;
}

// The listing of an entry, or none when it is not a mixtape that is listed.
std::optional<Listing> listingOf(const Value& value) {
    const Dictionary* entry = listedEntry(value);
    if (entry == nullptr) {
        return std::nullopt;
    }
    Listing listing;
    listing.identifier = *recordIdentifierOf(*entry);
    listing.title = stringOf(*entry, "title");
    if (listing.title) {
        listing.sortKey = icu::UnicodeString::fromUTF8(*listing.title);
    }
    if (auto it = entry->find("artist"); it != entry->end() && it->second.dictionary() != nullptr) {
        const Dictionary& artist = *it->second.dictionary();
        listing.artistIdentifier = static_cast<std::int32_t>(integerOf(artist, "identifier"));
        listing.artistName = stringOf(artist, "name");
        listing.artistTwitter = stringOf(artist, "twitter");
    }
    if (const Array* tracks = tracksOf(*entry)) {
        listing.tracks.reserve(tracks->size());
        for (const auto& t : *tracks) {
            const auto* d = t.dictionary();
            if (auto track = d != nullptr ? listedTrackOf(*d) : std::nullopt) {
                listing.tracks.push_back(std::move(*track));
            }
        }
    }
    return listing;
}

// Untitled mixtapes first, then by title in UTF-16 code units (upper case before lower case).
bool listedBefore(const Listing& a, const Listing& b) {
    if (!a.title || !b.title) {
        return !a.title && b.title;
    }
    return a.sortKey.compare(b.sortKey) < 0;
}

// The library record of a listed entry with its tracks (made in one block).
std::shared_ptr<ORVMixtape> mixtapeRecord(const Listing& listing, const AudioFileURLs& urls) {
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(listing.identifier);
    mixtape->setTitle(listing.title);
    auto artist = ORVArtist::create();
    artist->setIdentifier(listing.artistIdentifier);
    artist->setName(listing.artistName);
    artist->setTwitter(listing.artistTwitter);
    mixtape->setArtist(std::move(artist));
    const auto tracks = mixtape->makeTrackList(listing.tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Listing::Track& fields = listing.tracks[i];
        ORVTrack& track = tracks[i];
        track.setTitle(fields.title);
        track.setDuration(fields.duration);
        track.setIdentifier(fields.identifier);
        track.setPosition(fields.position);
        track.setPlayURL(urls.forIdentifier(fields.identifier));
    }
    return mixtape;
}

// "20261219T052431Z": the current UTC date and time, for the name of a kept index.
std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    const auto n = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return std::string(buffer, n);
}

// Puts one save on disk, on the store's worker.
void writeIndex(const std::filesystem::path& path, const std::string& xml, bool setBackupMark,
                const std::function<void(ORVLibraryController::SaveStep)>& observer) {
    using Step = ORVLibraryController::SaveStep;
    if (observer) {
        observer(Step::starting);
    }
    const bool hadMark = core::extendedAttribute(path, core::kBackupExclusionAttribute) == std::uint8_t{1};
    core::AtomicWriteOptions options;
    options.beforeRename = [&](const std::filesystem::path& temporary) {
        // The new file replaces the old one, so it takes the old one's mark with it.
        if (hadMark || setBackupMark) {
            core::setExtendedAttribute(temporary, core::kBackupExclusionAttribute, 1);
        }
        if (observer) {
            observer(Step::writtenNotRenamed);
        }
        return true;
    };
    // A failed save is ignored: the list in memory keeps the change for the next save.
    if (core::writeFileAtomically(path, xml, options) && setBackupMark) {
        core::setExtendedAttribute(path, core::kBackupExclusionAttribute, 1);
    }
    if (observer) {
        observer(Step::finished);
    }
}

} // namespace

struct ORVLibraryController::Listings {
    std::vector<std::optional<Listing>> entries; // none: not listed
};

ORVLibraryController& ORVLibraryController::sharedLibraryController() {
    static ORVLibraryController* store = [] {
        auto* made = new ORVLibraryController(); // lives for the whole process
        // The last save reaches the disk before the process ends.
        std::atexit([] { sharedLibraryController().finishSaving(); });
        return made;
    }();
    return *store;
}

ORVLibraryController::ORVLibraryController()
    : random_(std::random_device{}()), saveQueue_(std::make_unique<core::OperationQueue>()) {
    saveQueue_->setMaxConcurrentOperationCount(1);
}

ORVLibraryController::~ORVLibraryController() = default; // the queue waits for its operations

std::filesystem::path ORVLibraryController::indexFilePath() {
    return filePathForFileInDocumentsDirectory(kIndexFileName);
}

void ORVLibraryController::load() {
    const auto path = indexFilePath();
    const auto bytes = core::readFile(path);
    if (bytes) {
        if (auto value = core::plist::fromData(*bytes); value && value->array() != nullptr) {
            mixtapeBuffer_ = std::move(*value->array());
            return;
        }
    }
    mixtapeBuffer_.emplace(); // missing, unreadable or not an array: an empty library
    std::error_code ec;
    unreadableIndexOnDisk_ =
        bytes.has_value() || std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

Array& ORVLibraryController::entries() {
    if (!mixtapeBuffer_) {
        load();
    }
    return *mixtapeBuffer_;
}

Array& ORVLibraryController::mixtapeBuffer() {
    // The caller may change the list: the next save writes every entry afresh, and the next listing
    // reads every entry afresh.
    entryTextsValid_ = false;
    listings_.reset();
    return entries();
}

Array::iterator ORVLibraryController::entryPosition(std::int64_t identifier) {
    auto& buffer = entries();
    return std::find_if(buffer.begin(), buffer.end(), [identifier](const Value& v) {
        const auto* dict = v.dictionary();
        return dict != nullptr && matchingIdentifierOf(*dict) == identifier;
    });
}

Dictionary* ORVLibraryController::entryForIdentifier(std::int64_t identifier) {
    const auto it = entryPosition(identifier);
    return it == entries().end() ? nullptr : it->dictionary();
}

const Dictionary* ORVLibraryController::mixtapeInfoForMixtape(const ORVMixtape& mixtape) {
    return entryForIdentifier(mixtape.identifier());
}

bool ORVLibraryController::mixtapeBufferContainsMixtape(const ORVMixtape& mixtape) {
    return mixtapeInfoForMixtape(mixtape) != nullptr;
}

void ORVLibraryController::changedEntryToEnd(Array::iterator entry) {
    auto& buffer = entries();
    const auto index = static_cast<std::size_t>(entry - buffer.begin());
    std::rotate(entry, entry + 1, buffer.end());
    if (entryTextsValid_) {
        std::rotate(entryTexts_.begin() + static_cast<std::ptrdiff_t>(index),
                    entryTexts_.begin() + static_cast<std::ptrdiff_t>(index) + 1, entryTexts_.end());
        entryTexts_.back() = core::plist::toXMLArrayItem(buffer.back());
    }
    if (listings_) {
        auto& listed = listings_->entries;
        std::rotate(listed.begin() + static_cast<std::ptrdiff_t>(index),
                    listed.begin() + static_cast<std::ptrdiff_t>(index) + 1, listed.end());
        listed.back() = listingOf(buffer.back());
    }
}

// Keeps the unreadable index under a name of its own (a second name for the same file, so the
// index stays where it is until the new one replaces it). False when that failed: the index must
// then not be written over.
bool ORVLibraryController::keepUnreadableIndex() {
    const auto path = indexFilePath();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        unreadableIndexOnDisk_ = false; // gone meanwhile: nothing to keep
        return true;
    }
    const std::string stamp = utcStamp();
    for (int n = 1; n <= 100; ++n) {
        auto aside = path;
        aside += ".unreadable-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (core::linkFileWithoutReplacing(path, aside)) {
            std::fprintf(
                stderr,
                "The library index %s could not be read; it is kept as %s and a new index is written.\n",
                path.c_str(), aside.c_str());
            unreadableIndexOnDisk_ = false;
            return true;
        }
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) {
            break; // not a clash of names: the file cannot be kept now
        }
    }
    return false;
}

void ORVLibraryController::save() {
    if (unreadableIndexOnDisk_ && !keepUnreadableIndex()) {
        return; // the change stays in memory; the next save tries again
    }
    if (!entryTextsValid_) {
        entryTexts_.clear();
        entryTexts_.reserve(entries().size());
        for (const auto& entry : entries()) {
            entryTexts_.push_back(core::plist::toXMLArrayItem(entry));
        }
        entryTextsValid_ = true;
    }
    auto xml = core::plist::toXMLArrayDocument(entryTexts_);
    if (!saveQueue_) {
        writeIndex(indexFilePath(), xml, backupMark_, saveObserver_);
        return;
    }
    if (auto waiting = waitingSave_.lock()) {
        waiting->cancel(); // not started yet (a started one runs to its end): this save holds its change
    }
    waitingSave_ = saveQueue_->addOperationWithBlock(
        [path = indexFilePath(), xml = std::move(xml), mark = backupMark_, observer = saveObserver_] {
            writeIndex(path, xml, mark, observer);
        });
}

void ORVLibraryController::flush() {
    if (saveQueue_) {
        saveQueue_->waitUntilAllOperationsAreFinished();
    }
}

void ORVLibraryController::finishSaving() { saveQueue_.reset(); }

void ORVLibraryController::addMixtapeToLibrary(const ORVMixtape& mixtape) {
    core::RunLoop::main().assertMainThread();
    Dictionary artist{{"identifier", Value(mixtape.artist() ? mixtape.artist()->identifier() : 0)}};
    if (mixtape.artist()) {
        if (mixtape.artist()->name()) {
            artist.emplace("name", Value(*mixtape.artist()->name()));
        }
        if (mixtape.artist()->twitter()) {
            artist.emplace("twitter", Value(*mixtape.artist()->twitter()));
        }
    }
    Dictionary entry{{"identifier", Value(mixtape.identifier())},
                     {"tracks", Value(Array{})},
                     {"artist", Value(std::move(artist))}};
    if (mixtape.title()) {
        entry.emplace("title", Value(*mixtape.title()));
    }
    entries().push_back(Value(std::move(entry)));
    if (entryTextsValid_) {
        entryTexts_.push_back(core::plist::toXMLArrayItem(entries().back()));
    }
    if (listings_) {
        listings_->entries.push_back(listingOf(entries().back()));
    }
    backupMark_ = true;
    save();
}

void ORVLibraryController::addTrackToLibrary(const ORVTrack& track) {
    core::RunLoop::main().assertMainThread();
    const auto mixtape = track.mixtape();
    if (!mixtape) {
        return; // only tracks of a mixtape can be stored
    }
    if (entryForIdentifier(mixtape->identifier()) == nullptr) {
        addMixtapeToLibrary(*mixtape);
    }
    const auto position = entryPosition(mixtape->identifier());
    Dictionary* entry = position->dictionary();
    auto& tracksValue = (*entry)["tracks"];
    if (tracksValue.array() == nullptr) {
        tracksValue = Value(Array{});
    }
    Array& tracks = *tracksValue.array();
    tracks.push_back(Value(trackEntry(track)));
    std::stable_sort(tracks.begin(), tracks.end(), [](const Value& a, const Value& b) {
        const auto* da = a.dictionary();
        const auto* db = b.dictionary();
        return (da ? integerOf(*da, "position") : 0) < (db ? integerOf(*db, "position") : 0);
    });
    changedEntryToEnd(position);
    backupMark_ = true;
    save();
}

void ORVLibraryController::removeTrackFromLibrary(const ORVTrack& track) {
    core::RunLoop::main().assertMainThread();
    const auto mixtape = track.mixtape();
    const auto position = mixtape ? entryPosition(mixtape->identifier()) : entries().end();
    if (position == entries().end()) {
        return; // a mixtape the store does not hold: nothing changes, no file is deleted
    }
    Dictionary* entry = position->dictionary();
    auto it = entry->find("tracks");
    if (it != entry->end() && it->second.array() != nullptr) {
        Array& tracks = *it->second.array();
        auto first = std::find_if(tracks.begin(), tracks.end(), [&](const Value& v) {
            const auto* d = v.dictionary();
            return d != nullptr && integerOf(*d, "identifier") == track.identifier();
        });
        if (first != tracks.end()) {
            const Value match = *first; // duplicates left by a repeated download go with it
            std::erase_if(tracks, [&](const Value& v) { return sameTrackEntry(v, match); });
        }
    }
    deleteAudioFile(track.identifier());
    changedEntryToEnd(position);
    save();
}

void ORVLibraryController::removeMixtapeFromLibrary(const ORVMixtape& mixtape) {
    core::RunLoop::main().assertMainThread();
    auto& buffer = entries();
    const auto it = entryPosition(mixtape.identifier());
    if (it == buffer.end()) {
        return;
    }
    if (const Array* tracks = tracksOf(*it->dictionary())) {
        for (const auto& t : *tracks) {
            const auto* d = t.dictionary();
            if (const auto identifier = d != nullptr ? recordIdentifierOf(*d) : std::nullopt) {
                deleteAudioFile(*identifier);
            }
        }
    }
    if (entryTextsValid_) {
        entryTexts_.erase(entryTexts_.begin() + (it - buffer.begin()));
    }
    if (listings_) {
        listings_->entries.erase(listings_->entries.begin() + (it - buffer.begin()));
    }
    buffer.erase(it);
    save();
}

std::vector<std::shared_ptr<ORVMixtape>> ORVLibraryController::mixtapes() {
    if (!listings_) {
        listings_ = std::make_unique<Listings>();
        listings_->entries.reserve(entries().size());
        for (const auto& entry : entries()) {
            listings_->entries.push_back(listingOf(entry));
        }
    }
    std::vector<const Listing*> listed;
    listed.reserve(listings_->entries.size());
    for (const auto& listing : listings_->entries) {
        if (listing) {
            listed.push_back(&*listing);
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listing* a, const Listing* b) { return listedBefore(*a, *b); });
    AudioFileURLs urls;
    std::vector<std::shared_ptr<ORVMixtape>> out;
    out.reserve(listed.size());
    for (const Listing* listing : listed) {
        out.push_back(mixtapeRecord(*listing, urls));
    }
    return out;
}

std::shared_ptr<ORVTrack> ORVLibraryController::randomTrack() {
    std::vector<const Value*> listed;
    listed.reserve(entries().size());
    for (const auto& value : entries()) {
        if (listedEntry(value) != nullptr) {
            listed.push_back(&value);
        }
    }
    if (listed.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickMixtape(0, listed.size() - 1);
    const auto mixtape = mixtapeRecord(*listingOf(*listed[pickMixtape(random_)]), AudioFileURLs());
    const auto tracks = mixtape->tracks();
    if (tracks.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickTrack(0, tracks.size() - 1);
    return tracks[pickTrack(random_)];
}
