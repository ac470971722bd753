/*
 * Hosts the table and answers both bar hooks for it. The margin lives in topMargin_ and is applied
 * to the table's frame by setTopMargin at once and by viewWillAppear afresh, whichever comes
 * first.
 */
#include "shell/ORVTableViewController.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/View.h"

ORVTableViewController::ORVTableViewController(ui::TableViewStyle style)
    : tableView_(std::make_shared<ORVTableView>(ui::Rect{}, style)) {}

ORVTableViewController::~ORVTableViewController() = default;

void ORVTableViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    tableView_->setFrame(view()->bounds());
    view()->addSubview(tableView_);
    // Asked first because the property exists only from iOS 7 on; none keeps the view from
    // extending under the bars.
    if (answersEdgesForExtendedLayout()) {
        setEdgesForExtendedLayout(ui::RectEdge::none);
    }
}

void ORVTableViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Starts from the view's bounds, so repeated appearances do not add up margins: 460 high with
    // margin 40 gives y 40, height 420.
    ui::Rect frame = view()->bounds();
    frame.origin.y += topMargin_;
    frame.size.height -= topMargin_;
    tableView_->setFrame(frame);
}

void ORVTableViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (auto* navigation = navigationController()) {
        navigation->viewDidLayoutSubviews();
    }
}

// Undoes the old margin before applying the new one: y 40, height 420 with margin 0 returns to y
// 0, height 460. It does not touch view(), so it also works before the view is loaded.
void ORVTableViewController::setTopMargin(double margin) {
    ui::Rect frame = tableView_->frame();
    frame.origin.y -= topMargin_;
    frame.size.height += topMargin_;
    topMargin_ = margin;
    frame.origin.y += margin;
    frame.size.height -= margin;
    tableView_->setFrame(frame);
}

void ORVTableViewController::pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) {
    // The first image fixes the view's size; a later push swaps only the image.
    if (!nowPlayingBarImageView_) {
        const ui::Size size = image ? image->size() : ui::Size{};
        nowPlayingBarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{view()->bounds().origin, size});
    }
    nowPlayingBarImageView_->setImage(std::move(image));
    view()->addSubview(nowPlayingBarImageView_);
}

void ORVTableViewController::popNowPlayingBarImage() {
    if (!nowPlayingBarImageView_) {
        return;
    }
    nowPlayingBarImageView_->removeFromSuperview();
    // Dropping the view lets the next push size a new one to its own image.
    nowPlayingBarImageView_.reset();
}
