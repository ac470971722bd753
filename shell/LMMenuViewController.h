#pragma once

// The side menu, the screen inside the reveal container's sidebar: the sidebar search bar at the
// top and below it a dark table of sections and rows. It is built from three parallel lists:
// each section's header (or none), the controller behind each row and each row's entry (text and
// optional icon). Tapping a row makes its controller the container's content and closes the
// sidebar; the table's highlight stays on the tapped row. The menu selects its start row (section
// 1, row 0) and shows its controller as soon as it is made, and deselectRows clears the highlight
// after the application has shown something the menu does not list. It installs itself as the
// container's sidebar, so the container holds it as a child; it names the container weakly in
// turn. The controllers of the lists live as long as the menu. Main thread only.

#include "ui/IndexPath.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class LMRevealViewController;
namespace ui {
class Image;
class View;
} // namespace ui

// The keys of a row's entry: its text (a string) and its icon (an image; an empty pointer, or no
// value at all, for none).
inline constexpr std::string_view LMMenuCellTextKey = "CellText";
inline constexpr std::string_view LMMenuCellImageKey = "CellImage";

using LMMenuCellValue = std::variant<std::string, std::shared_ptr<ui::Image>>;
// A row's entry, keyed by LMMenuCellTextKey and LMMenuCellImageKey.
using LMMenuCellInfo = std::map<std::string, LMMenuCellValue, std::less<>>;

class LMMenuViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
  public:
    // The height of a section header.
    static constexpr double kHeaderHeight = 21;

    // Makes the menu and installs it as the container's sidebar, which loads its view: the start
    // row (section 1, row 0) is selected and its controller becomes the container's content. The
    // caller gives one header (none: a section without header), one controller list and one entry
    // list per section, a section's two lists of the same length, and at least one row in section
    // 1; rows beyond what the lists hold show nothing and select nothing.
    static std::shared_ptr<LMMenuViewController>
    create(const std::shared_ptr<LMRevealViewController>& sidebarViewController,
           std::shared_ptr<ui::View> searchBar, std::vector<std::optional<std::string>> headers,
           std::vector<std::vector<std::shared_ptr<ui::ViewController>>> controllers,
           std::vector<std::vector<LMMenuCellInfo>> cellInfos);

    // The view (LMSidebarWidth wide, flexible height) with the search bar at its own frame at the
    // top and the table below it; then the start row is selected.
    void viewDidLoad() override;
    // The view becomes LMSidebarWidth wide again and the search bar takes its natural size.
    void viewWillAppear(bool animated) override;
    // Every orientation but portrait upside down, which only the pad idiom allows.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    // Selects the row in the table (scrolled to the position; with the position none, scrolled
    // into view), records it as selectedIndexPath and makes its controller the container's
    // content. Neither opens nor closes the sidebar.
    void selectRowAtIndexPath(const ui::IndexPath& indexPath, bool animated,
                              ui::TableViewScrollPosition scrollPosition);
    // Takes the table's highlight off the row in selectedIndexPath, which stays as it is.
    void deselectRows();

    // The row last selected: none until the view has loaded, then the start row, then the row of
    // each tap or selectRowAtIndexPath.
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    void setSelectedIndexPath(std::optional<ui::IndexPath> indexPath) {
        selectedIndexPath_ = std::move(indexPath);
    }

    // ---- The table's data source and delegate
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    // An LMMenuCell (reused when one waits) with the entry's text and its icon or none.
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // kHeaderHeight for a section with a header, else 0 (none).
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    // A new header strip for a section with a header: a dark gradient, the title and two rules.
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    // Records the row, makes its controller the container's content and closes the sidebar over
    // LMSidebarAnimationDuration.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // For inspection.
    const std::shared_ptr<ui::TableView>& menuTableView() const { return menuTableView_; }
    const std::shared_ptr<ui::View>& searchBar() const { return searchBar_; }
    const std::vector<std::vector<std::shared_ptr<ui::ViewController>>>& controllers() const {
        return controllers_;
    }

    struct Private {};
    explicit LMMenuViewController(Private) {}

  private:
    // The controller behind a row, or nullptr where the lists hold none.
    std::shared_ptr<ui::ViewController> controllerAt(const ui::IndexPath& indexPath) const;
    const LMMenuCellInfo* cellInfoAt(const ui::IndexPath& indexPath) const;
    void showControllerAt(const ui::IndexPath& indexPath);

    std::weak_ptr<LMRevealViewController> sidebarVC_;
    std::shared_ptr<ui::View> searchBar_;
    std::shared_ptr<ui::TableView> menuTableView_;
    std::vector<std::optional<std::string>> headers_;
    std::vector<std::vector<std::shared_ptr<ui::ViewController>>> controllers_;
    std::vector<std::vector<LMMenuCellInfo>> cellInfos_;
    std::optional<ui::IndexPath> selectedIndexPath_;
};
