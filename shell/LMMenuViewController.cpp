/*
 * Shows a table whose rows stand for content controllers and puts the chosen row's controller into
 * the reveal container. Three lists drive it, matched by position: headers_ by section,
 * controllers_ and cellInfos_ by section and row. They must be filled before the view loads,
 * because loading already selects a row. Selection from code and taps both record
 * selectedIndexPath_ and go through showControllerAt; a tap also toggles the sidebar. The
 * container is held weakly, and once it is gone a selection changes only the menu.
 */
#include "shell/LMMenuViewController.h"

#include "shell/LMMenuCell.h"
#include "shell/LMRevealViewController.h"
#include "ui/Font.h"
#include "ui/GradientLayer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/View.h"

namespace {

// The search bar's height: the table begins below it.
constexpr double kSearchBarHeight = 44;

// The start row, whose controller is the first content shown.
const ui::IndexPath kStartRow{1, 0};

// The header title's place inside the strip.
constexpr double kHeaderTitleInsetX = 12;
constexpr double kHeaderTitleInsetY = 5;

// Gives null both for a missing key and for a value of another type, so callers need a single
// check. The pointer leads into the map and holds only while that entry stays.
template <typename T> const T* valueFor(const LMMenuCellInfo& info, std::string_view key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : std::get_if<T>(&it->second);
}

} // namespace

std::shared_ptr<LMMenuViewController>
LMMenuViewController::create(const std::shared_ptr<LMRevealViewController>& sidebarViewController,
                             std::shared_ptr<ui::View> searchBar,
                             std::vector<std::optional<std::string>> headers,
                             std::vector<std::vector<std::shared_ptr<ui::ViewController>>> controllers,
                             std::vector<std::vector<LMMenuCellInfo>> cellInfos) {
    // The object is made first and filled afterwards, since viewDidLoad calls shared_from_this,
    // which works only once a shared_ptr owns the menu.
    auto self = std::make_shared<LMMenuViewController>(Private{});
    // These fields are set before the install below, because the view it loads adds searchBar_ and
    // looks its rows up in the lists.
    self->sidebarVC_ = sidebarViewController;
    self->searchBar_ = std::move(searchBar);
    self->headers_ = std::move(headers);
    self->controllers_ = std::move(controllers);
    self->cellInfos_ = std::move(cellInfos);
    if (sidebarViewController) {
        // Installing loads the menu's view, which already selects the start row and shows its
        // controller; the second install of that controller below changes nothing.
        sidebarViewController->setSidebarViewController(self);
        sidebarViewController->setContentViewController(self->controllerAt(kStartRow));
    }
    // Not every system has this property, so it is asked about first. With no edges extended, the
    // view is not laid out beneath the bars.
    if (answersEdgesForExtendedLayout()) {
        self->setEdgesForExtendedLayout(ui::RectEdge::none);
    }
    return self;
}

// ---- Views

void LMMenuViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const auto& view = this->view();
    // Fixes the width to the sidebar's and keeps the height; viewWillAppear does it again in case
    // the view was resized in between.
    view->setFrame({0, 0, LMSidebarWidth, view->frame().height()});
    view->setAutoresizingMask(ui::AutoresizingMask::flexibleHeight);

    if (searchBar_) {
        view->addSubview(searchBar_);
    }

    const double height = view->frame().height();
    // The table starts 44 points down whether or not there is a search bar: a view 480 high gives
    // a table 436 high. The flexible height keeps that top gap as the view grows.
    menuTableView_ = std::make_shared<ui::TableView>(
        ui::Rect{0, kSearchBarHeight, LMSidebarWidth, height - kSearchBarHeight}, ui::TableViewStyle::plain);
    auto self = std::static_pointer_cast<LMMenuViewController>(shared_from_this());
    // The menu owns the table, so the table gets weak pointers back; shared ones would form a
    // cycle and neither would be freed.
    menuTableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    menuTableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    menuTableView_->setAutoresizingMask(ui::AutoresizingMask::flexibleHeight);
    menuTableView_->setBackgroundColor(ui::Color::clearColor());
    menuTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
    // A tap on the status bar scrolls to the top only when a single scroll view on screen accepts
    // it, so the menu leaves that to the content.
    menuTableView_->setScrollsToTop(false);
    view->addSubview(menuTableView_);

    // Comes last because it needs the table with its data source in place. It also gives the
    // container its first content.
    selectRowAtIndexPath(kStartRow, false, ui::TableViewScrollPosition::top);
}

void LMMenuViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    const auto& view = this->view();
    view->setFrame({0, 0, LMSidebarWidth, view->frame().height()});
    if (searchBar_) {
        searchBar_->sizeToFit();
    }
}

bool LMMenuViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return LMSidebarShouldAutorotateToInterfaceOrientation(orientation);
}

// ---- Selection

void LMMenuViewController::selectRowAtIndexPath(const ui::IndexPath& indexPath, bool animated,
                                                ui::TableViewScrollPosition scrollPosition) {
    // Before the view has loaded there is no table to mark, but the path is still recorded and the
    // content still switched.
    if (menuTableView_) {
        menuTableView_->selectRowAtIndexPath(indexPath, animated, scrollPosition);
        // Selecting with position none does not scroll, so this second call moves the table just
        // far enough to make the row visible.
        if (scrollPosition == ui::TableViewScrollPosition::none) {
            menuTableView_->scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::none, animated);
        }
    }
    selectedIndexPath_ = indexPath;
    showControllerAt(indexPath);
}

// Takes away the highlight only: selectedIndexPath_ and the content shown stay as they are.
void LMMenuViewController::deselectRows() {
    if (menuTableView_ && selectedIndexPath_) {
        menuTableView_->deselectRowAtIndexPath(*selectedIndexPath_, false);
    }
}

void LMMenuViewController::didSelectRowAtIndexPath(ui::TableView& /*tableView*/,
                                                   const ui::IndexPath& indexPath) {
    // The table has already marked a tapped row, so just the path and the content are left to
    // update. The content is swapped before the sidebar is toggled.
    selectedIndexPath_ = indexPath;
    showControllerAt(indexPath);
    if (auto container = sidebarVC_.lock()) {
        container->toggleSidebar(false, LMSidebarAnimationDuration);
    }
}

void LMMenuViewController::showControllerAt(const ui::IndexPath& indexPath) {
    if (auto container = sidebarVC_.lock()) {
        container->setContentViewController(controllerAt(indexPath));
    }
}

// The row is checked against its own section, as sections may differ in length. With sections of 3
// and 2 controllers, {1, 1} gives the last one, while {1, 2} and {2, 0} give null, which
// showControllerAt passes on unchanged.
std::shared_ptr<ui::ViewController> LMMenuViewController::controllerAt(const ui::IndexPath& p) const {
    if (p.section < 0 || p.row < 0 || static_cast<std::size_t>(p.section) >= controllers_.size()) {
        return nullptr;
    }
    const auto& rows = controllers_[static_cast<std::size_t>(p.section)];
    return static_cast<std::size_t>(p.row) < rows.size() ? rows[static_cast<std::size_t>(p.row)] : nullptr;
}

// Bounded by cellInfos_ and not by controllers_, so a row can have a text without a controller.
// The pointer holds only while cellInfos_ is unchanged.
const LMMenuCellInfo* LMMenuViewController::cellInfoAt(const ui::IndexPath& p) const {
    if (p.section < 0 || p.row < 0 || static_cast<std::size_t>(p.section) >= cellInfos_.size()) {
        return nullptr;
    }
    const auto& rows = cellInfos_[static_cast<std::size_t>(p.section)];
    return static_cast<std::size_t>(p.row) < rows.size() ? &rows[static_cast<std::size_t>(p.row)] : nullptr;
}

// ---- Rows and headers

int LMMenuViewController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) {
    // headers_ alone sets the number of sections, so it needs an entry for each, an empty optional
    // where there is no title. Rows are counted from cellInfos_, and a section beyond its end has
    // none.
    return static_cast<int>(headers_.size());
}

int LMMenuViewController::numberOfRowsInSection(ui::TableView& /*tableView*/, int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= cellInfos_.size()) {
        return 0;
    }
    return static_cast<int>(cellInfos_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell>
LMMenuViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    std::shared_ptr<ui::TableViewCell> cell =
        tableView.dequeueReusableCellWithIdentifier(LMMenuCell::kReuseIdentifier);
    if (!cell) {
        cell =
            std::make_shared<LMMenuCell>(ui::TableViewCellStyle::defaultStyle, LMMenuCell::kReuseIdentifier);
    }
    const LMMenuCellInfo* info = cellInfoAt(indexPath);
    // A row without a text gets an empty one, so a reused cell does not keep the earlier row's.
    const std::string* text = info ? valueFor<std::string>(*info, LMMenuCellTextKey) : nullptr;
    cell->textLabel()->setText(text ? *text : std::string());
    // A reused cell shows no icon of an earlier row.
    const auto* image = info ? valueFor<std::shared_ptr<ui::Image>>(*info, LMMenuCellImageKey) : nullptr;
    cell->imageView()->setImage(image ? *image : nullptr);
    return cell;
}

// Uses the same test as viewForHeaderInSection, so height and view agree. An empty optional means
// no strip, whereas an empty string still gets one.
double LMMenuViewController::heightForHeaderInSection(ui::TableView& /*tableView*/, int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= headers_.size() ||
        !headers_[static_cast<std::size_t>(section)]) {
        return 0;
    }
    return kHeaderHeight;
}

std::shared_ptr<ui::View> LMMenuViewController::viewForHeaderInSection(ui::TableView& /*tableView*/,
                                                                       int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= headers_.size() ||
        !headers_[static_cast<std::size_t>(section)]) {
        return nullptr;
    }
    // As wide as the screen is high, so the strip crosses the table in any orientation.
    const double width = ui::Screen::mainScreen().bounds().height();
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, kHeaderHeight});

    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame(header->bounds());
    gradient->setColors({ui::Color::rgb(67, 74, 94), ui::Color::rgb(57, 64, 82)});
    // Index 0 puts the gradient beneath the layers of the title and the lines added later.
    header->layer().insertSublayer(gradient, 0);

    // The inset counts on both sides, so the label is 24 points narrower and 10 points lower than
    // the strip.
    auto title =
        std::make_shared<ui::Label>(header->bounds().insetBy(kHeaderTitleInsetX, kHeaderTitleInsetY));
    title->setText(*headers_[static_cast<std::size_t>(section)]);
    // The system's bold font steps in at the same size when Helvetica-Bold is not found; a system
    // size of 14 gives 11.2.
    title->setFont(ui::Font::fontWithName("Helvetica-Bold", 0.8 * ui::Font::systemFontSize())
                       .value_or(ui::Font::boldSystemFontOfSize(0.8 * ui::Font::systemFontSize())));
    title->setShadowOffset({0, 1});
    title->setShadowColor(ui::Color::blackColor().withAlpha(0.25));
    title->setTextColor(ui::Color::rgb(125, 129, 146));
    title->setBackgroundColor(ui::Color::clearColor());
    header->addSubview(title);

    auto topLine = std::make_shared<ui::View>(ui::Rect{0, 0, width, 1});
    topLine->setBackgroundColor(ui::Color::rgb(78, 86, 103));
    header->addSubview(topLine);
    // Its y equals the strip's height, so it lies just below the strip's bounds and shows only
    // while the header does not clip its subviews.
    auto bottomLine = std::make_shared<ui::View>(ui::Rect{0, kHeaderHeight, width, 1});
    bottomLine->setBackgroundColor(ui::Color::rgb(36, 42, 5));
    header->addSubview(bottomLine);
    return header;
}
