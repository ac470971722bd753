#pragma once

// The base of the application's table screens. It owns one ORVTableView, made with the
// controller and kept for its life, and is the table's data source and delegate, but answers
// none of their questions itself: each screen does (so the base stays abstract). The table fills
// the view under a top margin that the section navigation stack sets while its now-playing bar
// shows; while the player screen is pushed over the screen, a snapshot of the bar stands at the
// top-left of the view. Every layout pass of the view is passed on to the navigation controller,
// which places its bar again. Screens are made by create, which sets the table's data source and
// delegate once the screen is owned; a screen calls the base's viewDidLoad and viewWillAppear
// before its own work. Main thread only.

#include "shell/ORVNowPlayingBarHooks.h"
#include "shell/ORVTableView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <utility>

namespace ui {
class Image;
class ImageView;
} // namespace ui

class ORVTableViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ORVNowPlayingBarHooks,
                               public ORVNowPlayingBarSnapshotHooks {
  public:
    // Makes a screen of the given class (constructed with the style and the further arguments)
    // and makes it its table's data source and delegate.
    template <class Screen, class... Args>
    static std::shared_ptr<Screen> create(ui::TableViewStyle style, Args&&... args) {
        auto screen = std::make_shared<Screen>(style, std::forward<Args>(args)...);
        screen->adoptTable(screen);
        return screen;
    }

    // Makes the table with a zero frame and the style; use create, which also wires the table.
    explicit ORVTableViewController(ui::TableViewStyle style);
    ~ORVTableViewController() override;

    const std::shared_ptr<ORVTableView>& tableView() const { return tableView_; }
    double topMargin() const { return topMargin_; }
    // The view showing the bar's snapshot; nullptr while none is shown.
    const std::shared_ptr<ui::ImageView>& nowPlayingBarImageView() const { return nowPlayingBarImageView_; }
    void setNowPlayingBarImageView(std::shared_ptr<ui::ImageView> view) {
        nowPlayingBarImageView_ = std::move(view);
    }

    // The table takes the view's bounds and is added to it; from iOS 7 on the view begins below
    // the navigation bar (no extended edges).
    void viewDidLoad() override;
    // The table takes the view's bounds less the top margin.
    void viewWillAppear(bool animated) override;
    // Passes the pass on to the navigation controller, if any.
    void viewDidLayoutSubviews() override;

    // Moves the table down and shortens it by the new margin, from where the old one left it.
    void setTopMargin(double margin) override;
    void pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) override;
    void popNowPlayingBarImage() override;

  private:
    template <class Screen> void adoptTable(const std::shared_ptr<Screen>& screen) {
        tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
        tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    }

    std::shared_ptr<ORVTableView> tableView_;
    double topMargin_ = 0;
    std::shared_ptr<ui::ImageView> nowPlayingBarImageView_;
};
