#pragma once

// The offline library: the index of downloaded tracks, grouped by mixtape, kept in
// "mixtapes.plist" in the Documents folder, and the library records built from it, whose tracks
// play from the local "%d.mp3" files. The entry list is read from the file on first use (XML or
// binary) and kept in memory; it is the store's truth. Every change is saved at once: the calling
// thread puts the whole list together as XML text (each entry's text is kept, and made afresh
// only when the entry changes), and a worker thread of the store's own puts the text on disk, one
// save at a time in the order asked, through a temporary file that is flushed and renamed over
// the old one, so an interrupted save leaves the previous index whole. A save still waiting when
// a newer one is asked for is dropped (the newer one holds its change too). Destroying the store
// waits for its last save; the shared store waits when the process exits. Listings read each
// entry's fields once into a typed copy of their own, made afresh only for an entry that changes.
//
// An index file that is there but cannot be read lists as an empty library; the first save keeps
// it as "mixtapes.plist.unreadable-<UTC date and time>" before writing a new index. Entries and
// tracks whose identifier does not fit in 32 bits stay in the file but are never listed or matched.
// Main thread only (the worker touches only the text it was given and the files).

#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace core {
class Operation;
class OperationQueue;
} // namespace core

class ORVLibraryController {
  public:
    static ORVLibraryController& sharedLibraryController();

    // A store of its own over the index file in the Documents folder (tests make fresh ones).
    ORVLibraryController();
    ORVLibraryController(const ORVLibraryController&) = delete;
    ORVLibraryController& operator=(const ORVLibraryController&) = delete;
    // Waits until the last save is on disk.
    ~ORVLibraryController();

    // Appends an entry for the mixtape with no tracks (callers make sure none exists yet).
    void addMixtapeToLibrary(const ORVMixtape& mixtape);
    // Stores the track under its mixtape, making the mixtape's entry first when there is none.
    void addTrackToLibrary(const ORVTrack& track);
    // Removes the track (and its duplicates) from its mixtape's entry and deletes its audio file.
    void removeTrackFromLibrary(const ORVTrack& track);
    // Deletes the audio files of the mixtape's tracks and its entry.
    void removeMixtapeFromLibrary(const ORVMixtape& mixtape);

    // Fresh library records for every entry, sorted by title.
    std::vector<std::shared_ptr<ORVMixtape>> mixtapes();
    // One library track: a uniformly chosen mixtape, then a uniformly chosen track of it. Only the
    // chosen mixtape's record is built.
    std::shared_ptr<ORVTrack> randomTrack();

    // The first entry whose "identifier" is the mixtape's, or none. Valid until the next change.
    const core::plist::Dictionary* mixtapeInfoForMixtape(const ORVMixtape& mixtape);
    bool mixtapeBufferContainsMixtape(const ORVMixtape& mixtape);
    // The entry list, loaded on first use. A caller may change it; the next save then writes it
    // all afresh, and the next listing reads it all afresh.
    core::plist::Array& mixtapeBuffer();

    // Blocks until every save asked for so far is on disk (or has failed).
    void flush();
    // Flushes and stops the worker; later saves are written on the calling thread. The shared
    // store does this when the process exits.
    void finishSaving();

    static std::filesystem::path indexFilePath();

    void seedRandomForTesting(std::uint64_t seed) { random_.seed(seed); }
    // Where a save stands, told on the worker to an observer that tests may install.
    enum class SaveStep { starting, writtenNotRenamed, finished };
    void setSaveObserverForTesting(std::function<void(SaveStep)> observer) {
        saveObserver_ = std::move(observer);
    }

  private:
    // The first entry whose "identifier" is the given one, or the end of the list.
    core::plist::Array::iterator entryPosition(std::int64_t identifier);
    core::plist::Dictionary* entryForIdentifier(std::int64_t identifier);
    // The entry list, loaded on first use, for the store's own reading and changing.
    core::plist::Array& entries();
    // Moves an entry that has changed to the end of the list, with its XML text and its listing
    // made afresh.
    void changedEntryToEnd(core::plist::Array::iterator entry);
    void load();
    bool keepUnreadableIndex();
    void save();

    std::optional<core::plist::Array> mixtapeBuffer_;
    bool unreadableIndexOnDisk_ = false; // an index file is there that did not read as a library
    bool backupMark_ = false;            // an add has asked for the backup-exclusion mark
    // The XML text of each entry, in list order, so that a save writes anew only what changed.
    std::vector<std::string> entryTexts_;
    bool entryTextsValid_ = false;
    // What a listing needs of each entry, read from the list once and afresh only for an entry that
    // changes, so that a listing does not walk the property lists; none until the first listing and
    // after mixtapeBuffer() has been handed out.
    struct Listings;
    std::unique_ptr<Listings> listings_;
    std::mt19937_64 random_;
    std::function<void(SaveStep)> saveObserver_;
    std::unique_ptr<core::OperationQueue> saveQueue_; // one worker: the saves, in order
    std::weak_ptr<core::Operation> waitingSave_;
};
