/*
 * Lays out an album tile: a bordered cover, two lines of text below it and a release banner over
 * the cover's lower edge. The constructor builds the whole view tree once, and the setters then
 * only change what those views show. The release date decides between a bare cover and a banner,
 * while the cover picture comes from the image loader, with a shared placeholder handed over for
 * the meantime.
 */
#include "screens/ORVAlbumCollectionViewCell.h"

#include "core/DateFormatter.h"
#include "net/ImageLoader.h"
#include "ui/Image.h"
#include "ui/Layer.h"

#include <cstdio>

namespace {

// Long text shrinks to no less than 0.9 of the given size, so a 14 point title goes down to 12.6.
// The font must exist, since value() offers no fallback.
std::shared_ptr<ui::Label> makeLabel(const ui::Rect& frame, const char* fontName, double size, double white) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::fontWithName(fontName, size).value());
    label->setTextColor(ui::Color::white(white));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.9);
    return label;
}

} // namespace

const std::shared_ptr<ui::Image>& ORVAlbumCollectionViewCell::placeholderImage() {
    // Loaded on the first call and kept until the process ends, so every cell shares one image and
    // the returned reference stays valid.
    static const std::shared_ptr<ui::Image> placeholder = ui::Image::imageNamed("album-loading.png");
    return placeholder;
}

ORVAlbumCollectionViewCell::ORVAlbumCollectionViewCell(const ui::Rect& frame)
    : ui::CollectionViewCell(frame) {
    placeholderImage();

    coverImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 140, 140});
    coverImageView_->setBackgroundColor(ui::Color::blackColor());
    coverImageView_->layer().setBorderWidth(1.0);
    coverImageView_->layer().setBorderColor(ui::Color::white(0.4));

    titleLabel_ = makeLabel({0, 145, 140, 20}, "HelveticaNeue-Bold", 14, 0.2);
    artistLabel_ = makeLabel({0, 165, 140, 16}, "HelveticaNeue", 13, 0.25);

    // The frame is in the cover's coordinates: x runs from 1 to 139, clear of the 1 point border
    // on both sides, and 109 + 31 ends at the cover's lower edge, 140.
    upcomingOverlayImageView_ = std::make_shared<ui::ImageView>(ui::Rect{1, 109, 138, 31});

    releaseDateLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 1, 138, 30});
    releaseDateLabel_->setFont(ui::Font::boldSystemFontOfSize(16));
    releaseDateLabel_->setTextColor(ui::Color::whiteColor());
    releaseDateLabel_->setTextAlignment(ui::TextAlignment::center);
    releaseDateLabel_->setBackgroundColor(ui::Color::clearColor());
    releaseDateLabel_->setShadowColor(ui::Color::blackColor());
    releaseDateLabel_->setShadowOffset({0, -1});

    contentView()->addSubview(coverImageView_);
    contentView()->addSubview(titleLabel_);
    contentView()->addSubview(artistLabel_);
    coverImageView_->addSubview(upcomingOverlayImageView_);
    upcomingOverlayImageView_->addSubview(releaseDateLabel_);
}

ORVAlbumCollectionViewCell::~ORVAlbumCollectionViewCell() = default;

void ORVAlbumCollectionViewCell::setReleaseDate(std::optional<core::Date> date) {
    releaseDate_ = date;
    const core::Date now = core::Date::now();
    // A date that is past or exactly now counts as released, and both image and text are cleared
    // so that nothing remains from an earlier date. A later date shows as "Mar 5", and no date at
    // all as "Coming Soon". The comparison is made only here, so a banner does not vanish by
    // itself when its date arrives.
    if (date && *date <= now) {
        upcomingOverlayImageView_->setImage(nullptr);
        releaseDateLabel_->setText("");
        return;
    }
    upcomingOverlayImageView_->setImage(ui::Image::imageNamed("upcoming-overlay.png"));
    releaseDateLabel_->setText(date ? core::DateFormatter::withDateFormat("MMM d").stringFromDate(*date)
                                    : "Coming Soon");
}

void ORVAlbumCollectionViewCell::setFrontCoverURL(std::optional<net::URL> url, int /*mixtapeId*/) {
    frontCoverURL_ = std::move(url);
    // The success handler holds the image view weakly, so a picture that arrives after the view is
    // gone is dropped.
    std::weak_ptr<ui::ImageView> cover = coverImageView_;
    net::ImageLoader::setImageWithURLRequest(
        coverImageView_, net::ImageLoader::imageRequestWithURL(frontCoverURL_), placeholderImage(),
        [cover](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                std::shared_ptr<ui::Image> image) {
            if (auto view = cover.lock()) {
                view->setImage(std::move(image));
            }
        },
        [](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&, const net::Error& error) {
            // A failed load is only logged; this handler leaves the cover view as it is.
            std::fprintf(stderr, "Failed: %s\n", error.description.c_str());
        });
}

void ORVAlbumCollectionViewCell::setHighlighted(bool highlighted) {
    ui::CollectionViewCell::setHighlighted(highlighted);
    // Both directions set the alpha outright, so repeated calls with the same value do not add up.
    coverImageView_->setAlpha(highlighted ? kHighlightedCoverAlpha : 1.0);
}
