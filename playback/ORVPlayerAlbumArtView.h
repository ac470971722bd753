#pragma once

// The cover of the Now Playing screen: the current track's cover as a square centred on a
// patterned background, 20 points short of the nearer pair of edges, with a black border and a
// faint white glow, and a dark overlay with a large spinner over it while the track loads. The
// cover comes from the cover store (ORVCachedImageController) when it holds it ("single-%d",
// "mixtape-%d"); otherwise it is loaded (for a mixtape track from the address of a fresh fetch of
// the mixtape) and stored. Main thread only; the fetch and image callbacks arrive there.

#include "net/URL.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ORVTrack;

class ORVPlayerAlbumArtView : public ui::View {
    struct Key {
        explicit Key() = default;
    };

  public:
    // The distance the cover keeps from the nearer pair of edges, both sides together.
    static constexpr double kCoverInset = 40;

    static std::shared_ptr<ORVPlayerAlbumArtView> create(const ui::Rect& frame);
    ORVPlayerAlbumArtView(Key, const ui::Rect& frame);

    // The cover (the player reads its image for sharing). Setting it only keeps the new view.
    const std::shared_ptr<ui::ImageView>& coverImageView() const { return coverImageView_; }
    void setCoverImageView(std::shared_ptr<ui::ImageView> view) { coverImageView_ = std::move(view); }
    const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

    // Shows the track's cover (an ORVSingle's own, else its mixtape's): from the store at once, or
    // blank while it loads. Only the latest track's cover is ever shown: a fetch or image load for
    // an earlier track that is still under way is dropped. A null track empties the cover.
    void setTrack(const std::shared_ptr<ORVTrack>& track);
    // Shows (loading) or hides the overlay and its spinner.
    void setIsLoading(bool loading);

    void layoutSubviews() override;

  private:
    // Shows the stored cover under the key, if there is one, and lays out; answers whether it did.
    bool showStoredCover(const std::string& key);
    // Loads the cover into the cover view (blank meanwhile) and stores it under the key.
    void loadCover(const std::optional<net::URL>& url, std::string key);

    std::shared_ptr<ui::ImageView> coverImageView_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::uint64_t trackGeneration_ = 0; // counts setTrack calls; answers for older ones are dropped
};
