/*
 * Turns each requested track into a network operation and keeps queue_ as the list of unfinished
 * requests beside the operation queue. downloadTrack records the track, announces it and then adds
 * the operation; the success or failure handler later takes the track out and posts the end.
 * Handlers can outlive the downloader, so they check a weak copy of alive_ before they touch it.
 */
#include "library/ORVTrackDownloadController.h"

#include "catalog/ORVFileManagerAdditions.h"
#include "core/ExtendedAttributes.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "media/Mp3Decoder.h"
#include "net/DownloadOperation.h"
#include "services/Analytics.h"

#include <algorithm>
#include <string>

// Built on the first call. As the object is not deleted, the destructor's wait for running
// operations does not hold up the exit of the process.
ORVTrackDownloadController& ORVTrackDownloadController::sharedDownloader() {
    // Lives for the whole process.
    static ORVTrackDownloadController* downloader =
        new ORVTrackDownloadController(ORVLibraryController::sharedLibraryController());
    return *downloader;
}

ORVTrackDownloadController::ORVTrackDownloadController(ORVLibraryController& library) : library_(library) {
    // One operation at a time keeps the downloads from overlapping.
    operationQueue_.setMaxConcurrentOperationCount(1);
}

ORVTrackDownloadController::~ORVTrackDownloadController() {
    // Cancelling comes first; otherwise the wait would last until the pending downloads had run
    // their course.
    operationQueue_.cancelAllOperations();
    operationQueue_.waitUntilAllOperationsAreFinished();
}

void ORVTrackDownloadController::removeFromQueue(const std::shared_ptr<ORVTrack>& track) {
    std::erase(queue_, track); // every occurrence of that same track object
}

void ORVTrackDownloadController::updateMixtapeDatabaseWithTrack(const std::shared_ptr<ORVTrack>& track) {
    library_.addTrackToLibrary(*track);
}

void ORVTrackDownloadController::downloadTrack(const std::shared_ptr<ORVTrack>& track) {
    core::RunLoop::main().assertMainThread();
    const std::int32_t identifier = track->identifier();
    services::Analytics::logEvent("track_download_started", {{"track_id", std::to_string(identifier)}});

    // Queued before the start notification, so that an observer reading downloadQueue() finds the
    // track there.
    queue_.push_back(track);

    const auto path = filePathForFileInDocumentsDirectory(std::to_string(identifier) + ".mp3");
    // A track without a usable play URL fails like any download that cannot reach its server.
    auto operation = net::DownloadOperation::create(track->playURL().value_or(net::URL()), path);

    core::NotificationCenter::defaultCenter().post(ORVTrackDidStartDownloadNotification);

    std::weak_ptr<bool> alive = alive_;
    operation->setCompletionHandlers(
        [this, alive, track, path] {
            // This test must stay ahead of any use of this, which dangles once the downloader is
            // gone. The weak pointer is the handler's own copy and can still be read then.
            if (alive.expired()) {
                return;
            }
            core::setExtendedAttribute(path, core::kBackupExclusionAttribute, 1);
            // The order matters to observers: by the time the notification goes out, the track has
            // been handed to the library and has left the queue.
            updateMixtapeDatabaseWithTrack(track);
            removeFromQueue(track);
            core::NotificationCenter::defaultCenter().post(ORVTrackDidDownloadNotification);
        },
        [this, alive, track](const net::Error&) {
            if (alive.expired()) {
                return;
            }
            // Failure posts the same notification as success, without user info, so a listener
            // must look elsewhere, such as in the library, to tell them apart.
            removeFromQueue(track);
            core::NotificationCenter::defaultCenter().post(ORVTrackDidDownloadNotification);
        });
    // Only MP3 audio is the track: a portal's page or any other answer in its place fails.
    operation->setBodyCheck([](const std::filesystem::path& body) -> std::optional<std::string> {
        // No value accepts the body; a text refuses it and gives the reason.
        if (media::Mp3Decoder::beginsWithMp3(body)) {
            return std::nullopt;
        }
        return "The answer is not MP3 audio";
    });
    // Captures the identifier by value and not this, so it needs no check of alive_.
    operation->setDownloadProgressHandler([identifier](std::int64_t written, std::int64_t expected) {
        // Both counts become floats before the division: 250 of 1000 bytes gives 0.25, where
        // integer division would give 0.
        const float progress = static_cast<float>(written) / static_cast<float>(expected);
        core::NotificationCenter::defaultCenter().post(
            ORVTrackDidDownloadChunkNotification, nullptr,
            {{std::string(ORVTrackIdentifierUserInfoKey), std::int64_t{identifier}},
             {std::string(ORVTrackProgressUserInfoKey), progress}});
    });
    operationQueue_.addOperation(operation);

    // Runs for each request as soon as it is queued, before the outcome is known.
    ORVTrack::bumpTrackDownloadCount(identifier);
}
