#pragma once

// The download queue: downloads the tracks the user picked, one at a time in the order asked,
// into "<identifier>.mp3" in the Documents folder, reports each through notifications on the
// default center, and hands every finished track to the library store. Pending downloads live in
// memory only. Main thread; only the writing of a body happens on the network thread.

#include "catalog/ORVTrack.h"
#include "core/OperationQueue.h"

#include <memory>
#include <string_view>
#include <vector>

class ORVLibraryController;

// A track was queued (it already stands in the queue). No user info.
inline constexpr std::string_view ORVTrackDidStartDownloadNotification =
    "ORVTrackDidStartDownloadNotification";
// A chunk of a track's audio arrived: ORVTrackIdentifierUserInfoKey (integer) and
// ORVTrackProgressUserInfoKey (single-precision float: bytes so far over the expected length,
// negative when the response announces no length).
inline constexpr std::string_view ORVTrackDidDownloadChunkNotification =
    "ORVTrackDidDownloadChunkNotification";
// A download ended, after success (the track is in the library) or failure; the track has left
// the queue. No user info.
inline constexpr std::string_view ORVTrackDidDownloadNotification = "ORVTrackDidDownloadNotification";
inline constexpr std::string_view ORVTrackIdentifierUserInfoKey = "ORVTrackIdentifierUserInfoKey";
inline constexpr std::string_view ORVTrackProgressUserInfoKey = "ORVTrackProgressUserInfoKey";

class ORVTrackDownloadController {
  public:
    static ORVTrackDownloadController& sharedDownloader();

    // A downloader of its own that adds finished tracks to the given store (tests make fresh ones).
    explicit ORVTrackDownloadController(ORVLibraryController& library);
    ORVTrackDownloadController(const ORVTrackDownloadController&) = delete;
    ORVTrackDownloadController& operator=(const ORVTrackDownloadController&) = delete;
    ~ORVTrackDownloadController();

    // Queues the download of a track that has a play URL and a mixtape; returns at once.
    void downloadTrack(const std::shared_ptr<ORVTrack>& track);
    // The tracks asked for and not yet finished, running one first: a copy taken now.
    std::vector<std::shared_ptr<ORVTrack>> downloadQueue() const { return queue_; }
    // Hands the track to the library store.
    void updateMixtapeDatabaseWithTrack(const std::shared_ptr<ORVTrack>& track);

    core::OperationQueue& operationQueue() { return operationQueue_; }

  private:
    void removeFromQueue(const std::shared_ptr<ORVTrack>& track);

    ORVLibraryController& library_;
    std::vector<std::shared_ptr<ORVTrack>> queue_;
    core::OperationQueue operationQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // handlers check it after teardown
};
