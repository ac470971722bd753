#pragma once

// The track picker: a modal screen listing one mixtape's tracks with a tick box each, "Select
// None" and "Select All" in a toolbar at the bottom, "Cancel" and "Download" in the bar. The
// presenter makes it, puts it as the root of a plain navigation controller, sets the mixtape and
// itself as the delegate and presents the navigation controller. "Download" hands the chosen
// tracks, in the order they were chosen, to the delegate, which dismisses the picker and queues
// the downloads; with nothing chosen it shows the "Oops" alert instead. A track counts as chosen
// when the very same track object is in the list. The picker stays alive (and so does the list
// it hands over) until the delegate's call returns, however the delegate dismisses it. Main
// thread only.

#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "shell/ORVTableViewController.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace ui {
class Toolbar;
}

class ORVMixtapeTrackDownloadViewController;

class ORVMixtapeTrackDownloadViewControllerDelegate {
  public:
    virtual ~ORVMixtapeTrackDownloadViewControllerDelegate() = default;
    // The user chose these tracks (the picker's own live list) and tapped "Download".
    virtual void didSelectTracks(ORVMixtapeTrackDownloadViewController& picker,
                                 const ORVTrackList& tracks) = 0;
};

class ORVMixtapeTrackDownloadViewController : public ORVTableViewController {
  public:
    static constexpr const char* kCheckedImageName = "checkbox-checked.png";
    static constexpr const char* kUncheckedImageName = "checkbox-unchecked.png";

    static std::shared_ptr<ORVMixtapeTrackDownloadViewController>
    create(ui::TableViewStyle style = ui::TableViewStyle::plain);
    explicit ORVMixtapeTrackDownloadViewController(ui::TableViewStyle style);
    ~ORVMixtapeTrackDownloadViewController() override;

    const std::shared_ptr<ORVMixtape>& mixtape() const { return mixtape_; }
    void setMixtape(std::shared_ptr<ORVMixtape> mixtape) { mixtape_ = std::move(mixtape); }

    // Any object, held weakly; it hears "Download" only when it answers the delegate protocol.
    std::shared_ptr<void> delegate() const { return delegate_.lock(); }
    template <class T> void setDelegate(const std::shared_ptr<T>& delegate) {
        delegate_ = std::const_pointer_cast<std::remove_const_t<T>>(delegate);
        if constexpr (std::is_polymorphic_v<T>) {
            answering_ = dynamic_cast<ORVMixtapeTrackDownloadViewControllerDelegate*>(
                const_cast<std::remove_const_t<T>*>(delegate.get()));
        } else {
            answering_ = nullptr;
        }
    }

    const ORVTrackList& selectedTracks() const { return selectedTracks_; }
    void setSelectedTracks(ORVTrackList tracks) { selectedTracks_ = std::move(tracks); }
    const std::shared_ptr<ui::Toolbar>& quickSelectToolbar() const { return quickSelectToolbar_; }
    void setQuickSelectToolbar(std::shared_ptr<ui::Toolbar> toolbar) {
        quickSelectToolbar_ = std::move(toolbar);
    }

    // The bar (opaque, "Select Tracks", "Cancel" and "Download"), an empty choice and the toolbar.
    void viewDidLoad() override;
    // The table above the toolbar, the toolbar at the bottom of the view.
    void viewWillAppear(bool animated) override;

    // Adds every track not chosen yet, in the mixtape's order, after the chosen ones.
    void selectAllButtonTapped();
    void selectNoneButtonTapped();
    // Dismisses the picker, animated; the delegate hears nothing.
    void cancelButtonTapped();
    void downloadButtonTapped();

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // Turns the row's tick box over.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  private:
    bool isChosen(const ORVTrack* track) const;
    std::shared_ptr<ORVTrack> trackAt(int row) const;

    std::shared_ptr<ORVMixtape> mixtape_;
    std::weak_ptr<void> delegate_;
    ORVMixtapeTrackDownloadViewControllerDelegate* answering_ = nullptr; // valid while delegate_ lives
    ORVTrackList selectedTracks_;
    std::shared_ptr<ui::Toolbar> quickSelectToolbar_;
};
