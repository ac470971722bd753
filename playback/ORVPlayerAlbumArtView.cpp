/*
 * Shows a track's cover and keeps it square and centred as the view changes size. setTrack tries
 * the cover store first; on a miss it goes to loadCover, directly for a single and after an
 * asynchronous mixtape fetch otherwise. Two guards keep late answers out: the image request on the
 * cover view is cancelled, and the generation count rejects older mixtape fetches. The loading
 * overlay is switched separately through setIsLoading, but layoutSubviews gives it the same frame
 * as the cover.
 */
#include "playback/ORVPlayerAlbumArtView.h"

#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "net/ImageLoader.h"
#include "ui/Image.h"
#include "ui/Layer.h"

#include <algorithm>

namespace {

using ui::R;

// The prefixes keep the two kinds apart in one store: mixtape 7 is "mixtape-7" and single 7 is
// "single-7".
std::string mixtapeKey(std::int32_t identifier) { return "mixtape-" + std::to_string(identifier); }
std::string singleKey(std::int32_t identifier) { return "single-" + std::to_string(identifier); }

} // namespace

std::shared_ptr<ORVPlayerAlbumArtView> ORVPlayerAlbumArtView::create(const ui::Rect& frame) {
    // make_shared needs a public constructor; the private Key type steers outside callers to this
    // function.
    auto view = std::make_shared<ORVPlayerAlbumArtView>(Key{}, frame);
    view->setNeedsLayout();
    return view;
}

ORVPlayerAlbumArtView::ORVPlayerAlbumArtView(Key, const ui::Rect& frame) : ui::View(frame) {
    const double W = frame.width();
    setBackgroundColor(ui::Color::patternImage(ui::Image::imageNamed("pw_maze_black.png")));
    setAutoresizingMask(ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight);

    // The first layout replaces this frame.
    coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect{40, 40, W - 80, W - 80});
    coverImageView_->setContentMode(ui::ContentMode::redraw);
    ui::Layer& cover = coverImageView_->layer();
    cover.setBorderWidth(1.0);
    cover.setBorderColor(ui::Color::blackColor());
    cover.setShadowRadius(2.0);
    cover.setShadowColor(ui::Color::whiteColor());
    cover.setShadowOpacity(0.4);
    cover.setShadowOffset({0, 0});
    // The glow is a shadow lying outside the layer's bounds, so masking to them would cut it off.
    cover.setMasksToBounds(false);

    loadingView_ = std::make_shared<ui::View>(coverImageView_->frame());
    loadingView_->setBackgroundColor(ui::Color::blackColor());
    loadingView_->setAlpha(0.8);

    addSubview(coverImageView_);
    // Added after the cover so that it is drawn on top of it.
    addSubview(loadingView_);

    activityIndicator_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
    loadingView_->addSubview(activityIndicator_);
    // layoutSubviews reads this size to centre the spinner and does not measure it again.
    activityIndicator_->sizeToFit();
    activityIndicator_->setHidesWhenStopped(true);
}

void ORVPlayerAlbumArtView::setTrack(const std::shared_ptr<ORVTrack>& track) {
    // Raised before any early return, so a null track or a stored cover also invalidates an
    // earlier fetch.
    const std::uint64_t generation = ++trackGeneration_;
    // A load still under way for an earlier track must not overwrite what this one shows.
    net::ImageLoader::cancelImageRequestOperation(*coverImageView_);
    if (!track) {
        coverImageView_->setImage(nullptr);
        layoutSubviews();
        return;
    }
    if (const auto single = std::dynamic_pointer_cast<ORVSingle>(track)) {
        const std::string key = singleKey(single->identifier());
        // showStoredCover lays out by itself when it succeeds, so a layout is needed here just for
        // the load.
        if (!showStoredCover(key)) {
            loadCover(single->coverURL(), key);
            layoutSubviews();
        }
        return;
    }
    // A track without a mixtape counts as one of mixtape 0, which the catalogue does not hold.
    const auto mixtape = track->mixtape();
    const std::int32_t identifier = mixtape ? mixtape->identifier() : 0;
    if (showStoredCover(mixtapeKey(identifier))) {
        return;
    }
    // The cover's address comes from a fresh fetch of the mixtape. Its error is not looked at: a
    // failed fetch leads to a load without an address, which fails and leaves the cover empty.
    std::weak_ptr<ORVPlayerAlbumArtView> weak =
        std::static_pointer_cast<ORVPlayerAlbumArtView>(shared_from_this());
    ORVMixtape::mixtapeWithID(identifier, [weak, generation](const std::shared_ptr<ORVMixtape>& answered,
                                                             const std::optional<net::Error>&) {
        const auto self = weak.lock();
        // Cancelling the image request cannot stop a mixtape fetch that has yet to start one. If
        // the fetch began at generation 3 and setTrack has run again, the count is 4 and the
        // answer is dropped.
        if (!self || self->trackGeneration_ != generation) {
            return;
        }
        self->loadCover(answered ? answered->frontCoverURL() : std::nullopt,
                        mixtapeKey(answered ? answered->identifier() : 0));
    });
    layoutSubviews();
}

bool ORVPlayerAlbumArtView::showStoredCover(const std::string& key) {
    auto stored = ORVCachedImageController::cachedImageWithIdentifier(key);
    if (!stored) {
        return false;
    }
    coverImageView_->setImage(std::move(stored));
    layoutSubviews();
    return true;
}

// The callback holds the cover view weakly and does not capture this view. An image that arrives
// after the cover view is gone is still stored under its key.
void ORVPlayerAlbumArtView::loadCover(const std::optional<net::URL>& url, std::string key) {
    std::weak_ptr<ui::ImageView> cover = coverImageView_;
    net::ImageLoader::setImageWithURLRequest(
        coverImageView_, net::ImageLoader::imageRequestWithURL(url), nullptr,
        [cover, key = std::move(key)](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                                      std::shared_ptr<ui::Image> image) {
            // Must come before the move below, which leaves the pointer empty.
            ORVCachedImageController::cacheImage(image, key);
            if (const auto view = cover.lock()) {
                view->setImage(std::move(image));
            }
        },
        nullptr);
}

void ORVPlayerAlbumArtView::setIsLoading(bool loading) {
    loadingView_->setHidden(!loading);
    if (loading) {
        activityIndicator_->startAnimating();
    } else {
        activityIndicator_->stopAnimating();
    }
    setNeedsLayout();
}

void ORVPlayerAlbumArtView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    // A view smaller than the inset keeps an empty cover rather than a negative one.
    const double s = std::max(0.0, std::min(b.width(), b.height()) - kCoverInset);
    const ui::Rect cover{R((b.width() - s) / 2), R((b.height() - s) / 2), s, s};
    coverImageView_->setFrame(cover);
    loadingView_->setFrame(cover);
    const ui::Size spinner = activityIndicator_->frame().size;
    // The spinner lives inside the overlay, so it is centred in the side s and not in the view's
    // bounds. With s at 260, a spinner 40 wide sits at x 110.
    activityIndicator_->setFrame(
        {R((s - spinner.width) / 2), R((s - spinner.height) / 2), spinner.width, spinner.height});
}
