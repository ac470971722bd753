/*
 * Lets the user tick tracks and hands the ticked ones to a delegate. The ticks live in
 * selectedTracks_ and not in the cells: a tap changes that list and then reloads one row or the
 * whole table, and cellForRowAtIndexPath looks the track up again to pick its image. viewDidLoad
 * must run before viewWillAppear, which needs the toolbar made there to share out the height.
 */
#include "library/ORVMixtapeTrackDownloadViewController.h"

#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Toolbar.h"

#include <algorithm>

std::shared_ptr<ORVMixtapeTrackDownloadViewController>
ORVMixtapeTrackDownloadViewController::create(ui::TableViewStyle style) {
    return ORVTableViewController::create<ORVMixtapeTrackDownloadViewController>(style);
}

ORVMixtapeTrackDownloadViewController::ORVMixtapeTrackDownloadViewController(ui::TableViewStyle style)
    : ORVTableViewController(style) {}

ORVMixtapeTrackDownloadViewController::~ORVMixtapeTrackDownloadViewController() = default;

void ORVMixtapeTrackDownloadViewController::viewDidLoad() {
    ORVTableViewController::viewDidLoad();
    auto* navigation = navigationController();
    if (navigation != nullptr) {
        navigation->navigationBar()->setTranslucent(false);
    }
    const auto& item = navigationItem();
    item->setTitle("Select Tracks");
    // The handlers capture a bare this, so they may run only while the picker exists. The target
    // is weak because a shared pointer held by the picker's own buttons could keep the picker
    // alive.
    const std::weak_ptr<const void> target = weak_from_this();
    item->setLeftBarButtonItem(
        ui::BarButtonItem::withTitle("Cancel", ui::BarButtonItemStyle::bordered, target,
                                     [this](ui::BarButtonItem&) { cancelButtonTapped(); }));
    item->setRightBarButtonItem(
        ui::BarButtonItem::withTitle("Download", ui::BarButtonItemStyle::done, target,
                                     [this](ui::BarButtonItem&) { downloadButtonTapped(); }));

    // A choice made with setSelectedTracks before the view loads is dropped here; to preset ticks,
    // set them after loading.
    selectedTracks_.clear();

    quickSelectToolbar_ = std::make_shared<ui::Toolbar>(ui::Rect{});
    view()->addSubview(quickSelectToolbar_);
    // The toolbar starts with an empty rectangle. This call gives it the height that
    // viewWillAppear subtracts from the table.
    quickSelectToolbar_->sizeToFit();
    quickSelectToolbar_->setItems({
        ui::BarButtonItem::withTitle("Select None", ui::BarButtonItemStyle::bordered, target,
                                     [this](ui::BarButtonItem&) { selectNoneButtonTapped(); }),
        ui::BarButtonItem::space(ui::BarButtonSystemItem::flexibleSpace),
        ui::BarButtonItem::withTitle("Select All", ui::BarButtonItemStyle::bordered, target,
                                     [this](ui::BarButtonItem&) { selectAllButtonTapped(); }),
    });
    // Without a navigation controller there is no tint to copy, and the toolbar keeps its own.
    if (navigation != nullptr) {
        quickSelectToolbar_->setTintColor(navigation->navigationBar()->tintColor());
    }
    quickSelectToolbar_->setTranslucent(false);
}

void ORVMixtapeTrackDownloadViewController::viewWillAppear(bool animated) {
    ORVTableViewController::viewWillAppear(animated);
    const auto& table = tableView();
    ui::Rect frame = table->bounds();
    frame.size.height -= quickSelectToolbar_->frame().size.height;
    table->setFrame(frame);
    ui::Rect bar = quickSelectToolbar_->frame();
    // The bar begins where the table ends: with bounds 460 high and a bar 44 high, the table gets
    // 416 and the bar's y is 416.
    bar.origin.y = frame.size.height;
    quickSelectToolbar_->setFrame(bar);
}

// Compares addresses, so two track objects with equal contents are different choices. The ticks
// therefore depend on the mixtape handing back the same objects each time its tracks are asked
// for.
bool ORVMixtapeTrackDownloadViewController::isChosen(const ORVTrack* track) const {
    return std::any_of(selectedTracks_.begin(), selectedTracks_.end(),
                       [track](const std::shared_ptr<ORVTrack>& chosen) { return chosen.get() == track; });
}

// Answers null without a mixtape, for a negative row and for a row past the end, so callers must
// test the result. With 3 tracks, rows 0 to 2 give a track and row 3 gives null.
std::shared_ptr<ORVTrack> ORVMixtapeTrackDownloadViewController::trackAt(int row) const {
    if (!mixtape_ || row < 0) {
        return nullptr;
    }
    const ORVTrackList tracks = mixtape_->tracks();
    return static_cast<std::size_t>(row) < tracks.size() ? tracks[static_cast<std::size_t>(row)] : nullptr;
}

void ORVMixtapeTrackDownloadViewController::selectAllButtonTapped() {
    if (mixtape_) {
        for (const auto& track : mixtape_->tracks()) {
            // Skipping chosen tracks keeps their place and prevents duplicates: with A, B, C in
            // the mixtape and C chosen, the list becomes C, A, B. A duplicate would leave the row
            // ticked after a tap, since a tap erases one entry.
            if (!isChosen(track.get())) {
                selectedTracks_.push_back(track);
            }
        }
    }
    tableView()->reloadData();
}

void ORVMixtapeTrackDownloadViewController::selectNoneButtonTapped() {
    selectedTracks_.clear();
    tableView()->reloadData();
}

void ORVMixtapeTrackDownloadViewController::cancelButtonTapped() { dismissViewControllerAnimated(true); }

void ORVMixtapeTrackDownloadViewController::downloadButtonTapped() {
    if (selectedTracks_.empty()) {
        ui::AlertView::create("Oops", "Please select at least one song before downloading.", {}, "Ok")
            ->show();
        return;
    }
    // answering_ is a bare pointer into the delegate, so the lock comes first and is held until
    // the call returns. A delegate that does not implement the protocol leaves answering_ null,
    // and the tap then does nothing.
    const auto held = delegate_.lock();
    if (!held || answering_ == nullptr) {
        return;
    }
    // The delegate dismisses the picker, which may let go of it, and then reads the list.
    const auto self = std::static_pointer_cast<ORVMixtapeTrackDownloadViewController>(shared_from_this());
    // The list goes by reference, not as a copy, so a change to the picker's choice during the
    // call changes what the delegate is reading.
    answering_->didSelectTracks(*this, selectedTracks_);
}

int ORVMixtapeTrackDownloadViewController::numberOfRowsInSection(ui::TableView&, int) {
    // The section number is ignored. The count matches the range that trackAt accepts, so rows
    // within it find their track.
    return mixtape_ ? static_cast<int>(mixtape_->tracks().size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
ORVMixtapeTrackDownloadViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "");
    }
    const auto track = trackAt(indexPath.row);
    // A reused cell still carries the text and image of its former row, so both are set on every
    // call, even when there is no track.
    cell->textLabel()->setText(track ? track->title().value_or("") : "");
    cell->imageView()->setImage(
        ui::Image::imageNamed(track && isChosen(track.get()) ? kCheckedImageName : kUncheckedImageName));
    return cell;
}

void ORVMixtapeTrackDownloadViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    // The highlight is cleared at once because the tick image, not the table's own selection,
    // shows the choice.
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto track = trackAt(indexPath.row);
    if (!track) {
        return;
    }
    // Shared pointers compare by address, the same rule as isChosen. Erasing keeps the order of
    // the others, and choosing again goes to the end: A, B, C becomes A, C after a tap on B, and
    // A, C, B after a second tap.
    const auto chosen = std::find(selectedTracks_.begin(), selectedTracks_.end(), track);
    if (chosen != selectedTracks_.end()) {
        selectedTracks_.erase(chosen);
    } else {
        selectedTracks_.push_back(track);
    }
    tableView.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::none);
}
