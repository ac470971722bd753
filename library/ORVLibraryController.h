#pragma once

// The offline library: the index of downloaded tracks, grouped by mixtape, kept in
// "mixtapes.plist" in the Documents folder, and the library records built from it, whose tracks
// play from the local "%d.mp3" files. The entry list is read from the file on first use and kept
// in memory; every change is saved at once by rewriting the whole file through a temporary file
// renamed over the old one, so an interrupted save never leaves a truncated index behind.
// Main thread only.

#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/PropertyList.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class ORVLibraryController {
  public:
    static ORVLibraryController& sharedLibraryController();

    // A store of its own over the index file in the Documents folder (tests make fresh ones).
    ORVLibraryController();
    ORVLibraryController(const ORVLibraryController&) = delete;
    ORVLibraryController& operator=(const ORVLibraryController&) = delete;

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
    // One library track: a uniformly chosen mixtape, then a uniformly chosen track of it.
    std::shared_ptr<ORVTrack> randomTrack();

    // The first entry whose "identifier" is the mixtape's, or none. Valid until the next change.
    const core::plist::Dictionary* mixtapeInfoForMixtape(const ORVMixtape& mixtape);
    bool mixtapeBufferContainsMixtape(const ORVMixtape& mixtape);
    // The entry list, loaded on first use.
    core::plist::Array& mixtapeBuffer();

    static std::filesystem::path indexFilePath();

    void seedRandomForTesting(std::uint64_t seed) { random_.seed(seed); }

  private:
    enum class BackupMark { keep, set };

    // The first entry whose "identifier" is the given one, or the end of the list.
    core::plist::Array::iterator entryPosition(std::int32_t identifier);
    core::plist::Dictionary* entryForIdentifier(std::int32_t identifier);
    void moveEntryToEnd(std::int32_t identifier);
    void save(BackupMark mark);

    std::optional<core::plist::Array> mixtapeBuffer_;
    std::mt19937_64 random_;
};
