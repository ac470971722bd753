#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/Files.h"
#include "core/RunLoop.h"
#include "net/URL.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace {

using core::plist::Array;
using core::plist::Dictionary;
using core::plist::Value;

constexpr const char* kIndexFileName = "mixtapes.plist";

std::int32_t integerOf(const Dictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    if (it == dict.end()) {
        return 0;
    }
    return static_cast<std::int32_t>(it->second.integer().value_or(0));
}

std::optional<std::string> stringOf(const Dictionary& dict, std::string_view key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.string() == nullptr) {
        return std::nullopt;
    }
    return *it->second.string();
}

std::filesystem::path audioFilePath(std::int32_t identifier) {
    return filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3");
}

void deleteAudioFile(std::int32_t identifier) {
    std::error_code ignored; // a file that is already gone is no error
    std::filesystem::remove(audioFilePath(identifier), ignored);
}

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

// Titles compare by UTF-16 code units, so upper-case letters sort before lower-case ones.
bool titleBefore(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) {
        return !a && b; // untitled mixtapes come first
    }
    const auto ua = icu::UnicodeString::fromUTF8(*a);
    const auto ub = icu::UnicodeString::fromUTF8(*b);
    return ua.compare(ub) < 0;
}

} // namespace

ORVLibraryController& ORVLibraryController::sharedLibraryController() {
    static ORVLibraryController* store = new ORVLibraryController(); // lives for the whole process
    return *store;
}

ORVLibraryController::ORVLibraryController() : random_(std::random_device{}()) {}

std::filesystem::path ORVLibraryController::indexFilePath() {
    return filePathForFileInDocumentsDirectory(kIndexFileName);
}

Array& ORVLibraryController::mixtapeBuffer() {
    if (!mixtapeBuffer_) {
        auto value = core::plist::readFile(indexFilePath());
        if (value && value->array() != nullptr) {
            mixtapeBuffer_ = std::move(*value->array());
        } else {
            mixtapeBuffer_.emplace(); // missing, unreadable or not an array: an empty library
        }
    }
    return *mixtapeBuffer_;
}

Array::iterator ORVLibraryController::entryPosition(std::int32_t identifier) {
    auto& buffer = mixtapeBuffer();
    return std::find_if(buffer.begin(), buffer.end(), [identifier](const Value& v) {
        const auto* dict = v.dictionary();
        return dict != nullptr && dict->find("identifier") != dict->end() &&
               integerOf(*dict, "identifier") == identifier;
    });
}

Dictionary* ORVLibraryController::entryForIdentifier(std::int32_t identifier) {
    const auto it = entryPosition(identifier);
    return it == mixtapeBuffer().end() ? nullptr : it->dictionary();
}

const Dictionary* ORVLibraryController::mixtapeInfoForMixtape(const ORVMixtape& mixtape) {
    return entryForIdentifier(mixtape.identifier());
}

bool ORVLibraryController::mixtapeBufferContainsMixtape(const ORVMixtape& mixtape) {
    return mixtapeInfoForMixtape(mixtape) != nullptr;
}

void ORVLibraryController::moveEntryToEnd(std::int32_t identifier) {
    auto& buffer = mixtapeBuffer();
    const auto it = entryPosition(identifier);
    if (it != buffer.end()) {
        Value entry = std::move(*it);
        buffer.erase(it);
        buffer.push_back(std::move(entry));
    }
}

void ORVLibraryController::save(BackupMark mark) {
    const auto path = indexFilePath();
    const bool hadMark = core::extendedAttribute(path, core::kBackupExclusionAttribute) == std::uint8_t{1};
    core::AtomicWriteOptions options;
    if (hadMark || mark == BackupMark::set) {
        // The new file replaces the old one, so it takes the old one's mark with it.
        options.beforeRename = [](const std::filesystem::path& temporary) {
            core::setExtendedAttribute(temporary, core::kBackupExclusionAttribute, 1);
            return true;
        };
    }
    // A failed save is ignored: the list in memory keeps the change for the next save.
    core::writeFileAtomically(path, core::plist::toXML(Value(mixtapeBuffer())), options);
    if (mark == BackupMark::set) {
        core::setExtendedAttribute(path, core::kBackupExclusionAttribute, 1);
    }
}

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
    mixtapeBuffer().push_back(Value(std::move(entry)));
    save(BackupMark::set);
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
    Dictionary* entry = entryForIdentifier(mixtape->identifier());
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
    moveEntryToEnd(mixtape->identifier());
    save(BackupMark::set);
}

void ORVLibraryController::removeTrackFromLibrary(const ORVTrack& track) {
    core::RunLoop::main().assertMainThread();
    const auto mixtape = track.mixtape();
    Dictionary* entry = mixtape ? entryForIdentifier(mixtape->identifier()) : nullptr;
    if (entry == nullptr) {
        return; // a mixtape the store does not hold: nothing changes, no file is deleted
    }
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
    moveEntryToEnd(mixtape->identifier());
    save(BackupMark::keep);
}

void ORVLibraryController::removeMixtapeFromLibrary(const ORVMixtape& mixtape) {
    core::RunLoop::main().assertMainThread();
    auto& buffer = mixtapeBuffer();
    const auto it = entryPosition(mixtape.identifier());
    if (it == buffer.end()) {
        return;
    }
    if (const Value* tracks = it->find("tracks"); tracks != nullptr && tracks->array() != nullptr) {
        for (const auto& t : *tracks->array()) {
            if (const auto* d = t.dictionary()) {
                deleteAudioFile(integerOf(*d, "identifier"));
            }
        }
    }
    buffer.erase(it);
    save(BackupMark::keep);
}

std::vector<std::shared_ptr<ORVMixtape>> ORVLibraryController::mixtapes() {
    std::vector<std::shared_ptr<ORVMixtape>> out;
    for (const auto& value : mixtapeBuffer()) {
        const auto* entry = value.dictionary();
        if (entry == nullptr) {
            continue; // not a mixtape entry; kept in the file, shown nowhere
        }
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(integerOf(*entry, "identifier"));
        mixtape->setTitle(stringOf(*entry, "title"));
        auto artist = ORVArtist::create();
        if (const Value* a = value.find("artist"); a != nullptr && a->dictionary() != nullptr) {
            artist->setIdentifier(integerOf(*a->dictionary(), "identifier"));
            artist->setName(stringOf(*a->dictionary(), "name"));
            artist->setTwitter(stringOf(*a->dictionary(), "twitter"));
        }
        mixtape->setArtist(std::move(artist));
        ORVTrackList tracks;
        if (const Value* list = value.find("tracks"); list != nullptr && list->array() != nullptr) {
            for (const auto& t : *list->array()) {
                const auto* d = t.dictionary();
                if (d == nullptr) {
                    continue;
                }
                auto track = ORVTrack::create(mixtape);
                track->setTitle(stringOf(*d, "title"));
                track->setDuration(integerOf(*d, "duration"));
                track->setIdentifier(integerOf(*d, "identifier"));
                track->setPosition(integerOf(*d, "position"));
                track->setPlayURL(net::URL::fileURL(audioFilePath(track->identifier())));
                tracks.push_back(std::move(track));
            }
        }
        mixtape->setTracks(tracks);
        out.push_back(std::move(mixtape));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return titleBefore(a->title(), b->title()); });
    return out;
}

std::shared_ptr<ORVTrack> ORVLibraryController::randomTrack() {
    const auto all = mixtapes();
    if (all.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickMixtape(0, all.size() - 1);
    const auto& mixtape = all[pickMixtape(random_)];
    const auto tracks = mixtape->tracks();
    if (tracks.empty()) {
        return nullptr;
    }
    std::uniform_int_distribution<std::size_t> pickTrack(0, tracks.size() - 1);
    return tracks[pickTrack(random_)];
}
