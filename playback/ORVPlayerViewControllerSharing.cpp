// The Now Playing screen's action button: sharing the current track on Twitter and downloading
// the current mixtape through the track picker. Part of ORVPlayerViewController; main thread.

#include "playback/ORVPlayerViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCoverThumbnail.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "library/ORVTrackDownloadController.h"
#include "playback/ORVPlayerAlbumArtView.h"
#include "services/ComposeViewController.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"

#include <cstdio>

namespace {

// The titles serve both as the sheet's labels and as the keys that clickedButtonAtIndex compares
// with, so a changed wording stays in step as long as both sides use these constants.
constexpr const char* kShareButton = "Share on Twitter";
constexpr const char* kDownloadButton = "Download Mixtape";
constexpr const char* kCancelButton = "Cancel";

bool isTwitterAvailable() {
    return services::ComposeViewController::isAvailableForServiceType(services::ServiceType::twitter);
}

// The download is offered for a stream whose mixtape has at least one track: never for a
// downloaded track, never for a single.
bool offersDownload(const ORVTrack& track) {
    // A downloaded track is recognised by the file scheme of its play URL. A track without a play
    // URL passes this test and is judged by its mixtape alone.
    if (track.playURL() && track.playURL()->isFileURL()) {
        return false;
    }
    const auto mixtape = track.mixtape();
    return mixtape && !mixtape->tracks().empty();
}

// printf's %@ for text: each "%@" in the pattern takes the next argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only the pattern is scanned, never the inserted text, so a title that itself contains
        // "%@" comes out unchanged. For example "#np %@ by %@" with "A" and "B" gives "#np A by
        // B". Once the arguments are used up, a further "%@" is copied as plain text.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@' && next != arguments.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

// didSelectTracks reaches the queue only through this virtual method, so a subclass can put
// another queue in its place.
ORVTrackDownloadController& ORVPlayerViewController::trackDownloader() {
    return ORVTrackDownloadController::sharedDownloader();
}

void ORVPlayerViewController::actionButtonTapped(ui::BarButtonItem& /*sender*/) {
    if (!track_) {
        return; // nothing plays: there is nothing to share or download
    }
    const bool download = offersDownload(*track_);
    std::vector<std::string> buttons;
    if (isTwitterAvailable()) {
        buttons.push_back(kShareButton);
    }
    if (download) {
        buttons.push_back(kDownloadButton);
    }
    // Neither sharing nor downloading is on offer, so a sheet would hold nothing but Cancel; the
    // alert takes its place.
    if (buttons.empty()) {
        ui::AlertView::create("", "Setup a Twitter account in the Settings app to share on Twitter.", {},
                              "Ok")
            ->show();
        return;
    }
    // The sheet gets the player as a weak pointer, so an open sheet does not keep the player
    // alive. The titles are moved into it, which leaves the local list unusable from here on.
    auto sheet = ui::ActionSheet::create(std::nullopt, std::weak_ptr<ORVPlayerViewController>(self()),
                                         kCancelButton, std::move(buttons));
    const ui::Rect b = view()->bounds();
    // The anchor is a strip of no height along the bottom edge of the view: bounds of 320 by 480
    // at the origin give {0, 480, 320, 0}.
    sheet->showFromRect({b.x(), b.height(), b.width(), 0}, *view(), true);
}

void ORVPlayerViewController::clickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) {
    // The button the sheet showed at that index, whatever has changed since it was built.
    const std::string& button = actionSheet.buttonTitleAtIndex(buttonIndex);
    if (buttonIndex == actionSheet.cancelButtonIndex()) {
        return;
    }
    // The choice goes by title because an index has no fixed meaning: "Download Mixtape" is the
    // second button when Twitter is available and the first when it is not.
    if (button == kShareButton) {
        shareOnTwitter();
    } else if (button == kDownloadButton) {
        downloadMixtape();
    }
}

std::string ORVPlayerViewController::handleOrNameOfArtist(const ORVArtist* artist) {
    if (!artist) {
        return "";
    }
    // An empty handle counts as none and falls through to the name; an artist with neither gives
    // an empty string.
    if (artist->twitter() && !artist->twitter()->empty()) {
        return *artist->twitter();
    }
    return artist->name().value_or("");
}

std::string ORVPlayerViewController::shareTextForTrack(const ORVTrack& track) {
    // A single carries its own artist name and is credited with that, not through
    // handleOrNameOfArtist. A missing or empty name drops the "by" part, so "Song" gives "#np Song
    // with the @Orvalo app."
    if (const auto* single = dynamic_cast<const ORVSingle*>(&track)) {
        const std::string title = single->title().value_or("");
        if (single->artistName() && !single->artistName()->empty()) {
            return fill("#np %@ by %@ with the @Orvalo app.", {title, *single->artistName()});
        }
        return fill("#np %@ with the @Orvalo app.", {title});
    }
    // For a mixtape's track the text names the mixtape, not the track. Without a mixtape the title
    // and artist are left empty and the same pattern is still filled.
    const auto mixtape = track.mixtape();
    const std::string title = mixtape ? mixtape->title().value_or("") : "";
    const std::string artist = handleOrNameOfArtist(mixtape ? mixtape->artist().get() : nullptr);
    if (mixtape && mixtape->coartist()) {
        return fill("[MIXTAPE] %@ - %@ & %@ via @Orvalo app.",
                    {title, artist, handleOrNameOfArtist(mixtape->coartist().get())});
    }
    return fill("[MIXTAPE] %@ - %@ via @Orvalo app.", {title, artist});
}

void ORVPlayerViewController::shareOnTwitter() {
    if (!track_) {
        return;
    }
    auto compose =
        services::ComposeViewController::composeViewControllerForServiceType(services::ServiceType::twitter);
    compose->setInitialText(shareTextForTrack(*track_));
    // A downloaded track is shared with the cover on screen, which needs the album art view to
    // have been built, and never with a link. A stream gets the mixtape's short link, if it has
    // one.
    if (isFileTrack()) {
        if (albumArtView_ && albumArtView_->coverImageView()) {
            compose->addImage(albumArtView_->coverImageView()->image());
        }
    } else if (const auto mixtape = track_->mixtape(); mixtape && mixtape->shortURL()) {
        compose->addURL(*mixtape->shortURL());
    }
    presentViewController(compose, true);
}

void ORVPlayerViewController::downloadMixtape() {
    const auto mixtape = track_ ? track_->mixtape() : nullptr;
    if (!mixtape) {
        return;
    }
    auto picker = ORVMixtapeTrackDownloadViewController::create(ui::TableViewStyle::plain);
    auto navigation = std::make_shared<ui::NavigationController>(picker);
    picker->setMixtape(mixtape);
    // The mixtape and the delegate are set before the picker is presented. The picker then holds
    // the mixtape of this moment, which didSelectTracks reads back.
    picker->setDelegate(self());
    presentViewController(navigation, true);
}

void ORVPlayerViewController::didSelectTracks(ORVMixtapeTrackDownloadViewController& picker,
                                              const ORVTrackList& tracks) {
    dismissViewControllerAnimated(true);
    ui::AlertView::create("Mixtape Downloading",
                          "This mixtape has started downloading. Find it in your Library.", {}, "Ok")
        ->show();
    // The picked tracks' mixtape: the current track may have moved on while the picker was open.
    if (const auto& mixtape = picker.mixtape()) {
        // The thumbnail is filed under the mixtape's identifier before the first track is queued.
        // A picker without a mixtape skips only this step; its tracks are queued all the same.
        writeCoverThumbnailForMixtape(mixtape->identifier());
    }
    auto& downloader = trackDownloader();
    for (const auto& track : tracks) {
        downloader.downloadTrack(track);
    }
}
