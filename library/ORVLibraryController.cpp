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
#include <numeric>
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

// What a track dictionary holds for its record, read in one pass over its keys (a record is made
// for every stored track on every listing); none when its identifier does not fit in 32 bits.
struct TrackFields {
    const std::string* title = nullptr;
    std::int32_t identifier = 0;
    std::int64_t position = 0;
    std::int64_t duration = 0;
};

std::optional<TrackFields> trackFieldsOf(const Dictionary& track) {
    TrackFields fields;
    for (const auto& [storedKey, value] : track) {
        const std::string_view key = storedKey; // compares lengths before bytes
        if (key == "title") {
            fields.title = value.string();
        } else if (key == "identifier") {
            const std::int64_t identifier = value.integer().value_or(0);
            if (identifier < std::numeric_limits<std::int32_t>::min() ||
                identifier > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            fields.identifier = static_cast<std::int32_t>(identifier);
        } else if (key == "position") {
            fields.position = value.integer().value_or(0);
        } else if (key == "duration") {
            fields.duration = value.integer().value_or(0);
        }
    }
    return fields;
}

// The library record of a listed entry with its tracks. tracks is room for the track list that
// one call after another reuses; it is left empty.
std::shared_ptr<ORVMixtape> mixtapeRecord(const Dictionary& entry, const AudioFileURLs& urls,
                                          std::optional<ORVTrackList>& tracks) {
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(*recordIdentifierOf(entry));
    mixtape->setTitle(stringOf(entry, "title"));
    auto artist = ORVArtist::create();
    if (auto it = entry.find("artist"); it != entry.end() && it->second.dictionary() != nullptr) {
        const Dictionary& a = *it->second.dictionary();
        artist->setIdentifier(static_cast<std::int32_t>(integerOf(a, "identifier")));
        artist->setName(stringOf(a, "name"));
        artist->setTwitter(stringOf(a, "twitter"));
    }
    mixtape->setArtist(std::move(artist));
    if (!tracks) {
        tracks.emplace();
    }
    tracks->clear();
    if (const Array* list = tracksOf(entry)) {
        tracks->reserve(list->size());
        mixtape->reserveTracks(list->size());
        for (const auto& t : *list) {
            const auto* d = t.dictionary();
            const auto fields = d != nullptr ? trackFieldsOf(*d) : std::nullopt;
            if (!fields) {
                continue;
            }
            auto track = ORVTrack::create(mixtape);
            if (fields->title != nullptr) {
                track->setTitle(*fields->title);
            }
            track->setDuration(static_cast<std::int32_t>(fields->duration));
            track->setIdentifier(fields->identifier);
            track->setPosition(static_cast<std::int32_t>(fields->position));
            track->setPlayURL(urls.forIdentifier(fields->identifier));
            tracks->push_back(std::move(track));
        }
    }
    mixtape->setTracks(tracks);
    tracks->clear(); // the list holds the mixtape through its tracks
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
    entryTextsValid_ = false; // the caller may change the list: the next save writes every entry afresh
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
    buffer.erase(it);
    save();
}

std::vector<std::shared_ptr<ORVMixtape>> ORVLibraryController::mixtapes() {
    AudioFileURLs urls;
    struct Sorted {
        icu::UnicodeString key; // titles compare by UTF-16 code units: upper case before lower case
        std::shared_ptr<ORVMixtape> mixtape;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(entries().size());
    std::optional<ORVTrackList> tracks;
    for (const auto& value : entries()) {
        if (const Dictionary* entry = listedEntry(value)) {
            auto mixtape = mixtapeRecord(*entry, urls, tracks);
            auto key =
                mixtape->title() ? icu::UnicodeString::fromUTF8(*mixtape->title()) : icu::UnicodeString();
            sorted.push_back(Sorted{std::move(key), std::move(mixtape)});
        }
    }
    // The positions are sorted, not the records and keys, which are dearer to move.
    std::vector<std::uint32_t> order(sorted.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&sorted](std::uint32_t i, std::uint32_t j) {
        const Sorted& a = sorted[i];
        const Sorted& b = sorted[j];
        const bool aTitled = a.mixtape->title().has_value();
        const bool bTitled = b.mixtape->title().has_value();
        if (!aTitled || !bTitled) {
            return !aTitled && bTitled; // untitled mixtapes come first
        }
        return a.key.compare(b.key) < 0;
    });
    std::vector<std::shared_ptr<ORVMixtape>> out;
    out.reserve(sorted.size());
    for (const std::uint32_t i : order) {
        out.push_back(std::move(sorted[i].mixtape));
    }
    return out;
}

std::shared_ptr<ORVTrack> ORVLibraryController::randomTrack() {
    std::vector<const Dictionary*> listed;
    listed.reserve(entries().size());
    for (const auto& value : entries()) {
        if (const Dictionary* entry = listedEntry(value)) {
            listed.push_back(entry);
        }
    }
    if (listed.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickMixtape(0, listed.size() - 1);
    AudioFileURLs urls;
    std::optional<ORVTrackList> room;
    const auto mixtape = mixtapeRecord(*listed[pickMixtape(random_)], urls, room);
    const auto tracks = mixtape->tracks();
    if (tracks.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickTrack(0, tracks.size() - 1);
    return tracks[pickTrack(random_)];
}
