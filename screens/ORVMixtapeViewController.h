#pragma once

// The mixtape screen: one mixtape's header (title, artists, blurred cover) behind a table with one
// track row per track; a row tap plays its track in the shared player. A catalogue mixtape given
// without tracks is fetched on every appearance until it has some, gets the Action button (Share
// on Twitter, Download Mixtape) from a successful fetch of a released mixtape, and counts a view on
// every appearance; a mixtape of the offline library gets Edit/Done and the deletion of single
// tracks through the library store instead. The header's cover comes from the cover store when it
// is there (shown blurred at once, with no request), else from the network, stored unblurred and
// shown blurred.
//
// Made with create (the plain table style) and setMixtape; setIsMixtapeDownloaded before the view
// loads. Every pending catalogue completion and cover-load callback holds the screen until it has
// run (nothing holds them from the screen, so there is no cycle); they may run after the screen has
// left its stack. Main thread only.

#include "catalog/ORVMixtape.h"
#include "library/ORVMixtapeTrackDownloadViewController.h"
#include "shell/ORVTableViewController.h"
#include "ui/ActionSheet.h"

#include <memory>
#include <string>

class ORVMixtapeInfoView;

class ORVMixtapeViewController : public ORVTableViewController,
                                 public ORVMixtapeTrackDownloadViewControllerDelegate,
                                 public ui::ActionSheetDelegate {
  public:
    static constexpr const char* kCellIdentifier = "ORVTrackCellIdentifier";
    static constexpr double kHeaderHeight = 100;
    static constexpr double kRowHeight = 40;
    // The lowest content offset y: the table rests there, with the whole header showing.
    static constexpr double kPullLimit = -100;
    static constexpr int kCoverBlurRadius = 4;
    static constexpr double kCoverFadeDuration = 0.4;
    static constexpr const char* kErrorText = "An error occured. Ensure a network connection is available.";
    static constexpr const char* kNotReleasedText = "Listen to this mixtape when it drops soon.";
    static constexpr const char* kShareButtonTitle = "Share on Twitter";
    static constexpr const char* kDownloadButtonTitle = "Download Mixtape";

    // What a tweet about a mixtape carries besides its text.
    enum class TweetAttachment { cachedCover, shortURL };

    static std::shared_ptr<ORVMixtapeViewController>
    create(ui::TableViewStyle style = ui::TableViewStyle::plain);
    explicit ORVMixtapeViewController(ui::TableViewStyle style);
    ~ORVMixtapeViewController() override;

    // The record shown. Setting it shows nothing by itself: the views take it at the next
    // appearance or reload.
    const std::shared_ptr<ORVMixtape>& mixtape() const { return mixtape_; }
    void setMixtape(std::shared_ptr<ORVMixtape> mixtape) { mixtape_ = std::move(mixtape); }
    // A mixtape of the offline library; set before the view loads to get the Edit button.
    bool isMixtapeDownloaded() const { return isMixtapeDownloaded_; }
    void setIsMixtapeDownloaded(bool downloaded) { isMixtapeDownloaded_ = downloaded; }
    // The header, made when the view loads.
    const std::shared_ptr<ORVMixtapeInfoView>& mixtapeInfoView() const { return mixtapeInfoView_; }
    void setMixtapeInfoView(std::shared_ptr<ORVMixtapeInfoView> view) { mixtapeInfoView_ = std::move(view); }

    // The cache key of a mixtape's cover: "mixtape-<identifier>".
    static std::string coverKey(std::int32_t mixtapeIdentifier);
    // "[MIXTAPE] <title> - <artist> via @Orvalo app.", or "... - <artist> & <coartist> via ..."
    // when the mixtape has a co-artist; each artist by its Twitter name when that is set and not
    // empty, else by its name (as the player's tweets name them).
    static std::string tweetText(const ORVMixtape& mixtape);
    // The cached cover for a mixtape without tracks or with downloaded tracks, else the short URL.
    static TweetAttachment tweetAttachment(const ORVMixtape& mixtape);

    // Opens or closes the sidebar (the "list.png" button of a screen at the root of its stack).
    void showMenu();
    // The back item and title "Mixtape", no separators, the header behind the table, a white
    // view, and Edit for a library mixtape.
    void viewDidLoad() override;
    // Moves the table as the base does and the header to the margin.
    void setTopMargin(double margin) override;
    // The inset, the header's texts, the loading cover while there are no tracks, the header's
    // cover, the menu button at the root, the library's newer copy while downloads run, and one
    // counted view.
    void viewWillAppear(bool animated) override;
    // Fetches the mixtape while it has no tracks.
    void viewDidAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // Plays the row's track: the shared player, taken off the stack that shows it, pushed here.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Deletes a library track (its file and entry); the last one takes the mixtape with it and
    // pops the screen.
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    // Keeps the content offset from going below kPullLimit.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The action sheet: "Share on Twitter" (when Twitter is available) and "Download Mixtape".
    void downloadButtonTapped();
    // Presents the track picker for the mixtape.
    void downloadMixtape();
    void didSelectTracks(ORVMixtapeTrackDownloadViewController& picker, const ORVTrackList& tracks) override;
    void clickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    void editButtonTapped();
    void doneButtonTapped();

  private:
    // Which way a cover load was started: the first fetch fades the cover in.
    enum class CoverPath { appearance, firstFetch };

    std::shared_ptr<ORVMixtapeViewController> self();
    std::shared_ptr<ORVTrack> trackAt(int row) const;
    void showHeaderTexts();
    void showHeaderCover();
    void fetchMixtape(bool hadCover);
    void applyFetchedMixtape(const std::shared_ptr<ORVMixtape>& fetched, bool hadCover);
    void loadCover(const ORVMixtape& record, CoverPath path);
    void showLoadedCover(const std::shared_ptr<ui::Image>& image, const std::string& key, CoverPath path);
    void refreshFromLibrary();
    void shareOnTwitter();

    std::shared_ptr<ORVMixtape> mixtape_;
    bool isMixtapeDownloaded_ = false;
    std::shared_ptr<ORVMixtapeInfoView> mixtapeInfoView_;
};
