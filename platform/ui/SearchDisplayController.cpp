/*
 * Keeps one of two views over the contents view while a search is active: the dimming view for
 * empty text, the results table otherwise. The bar's callbacks and setActive lead to
 * updateResults, which hides one view before showing the other; dimming_ and tableShown_ make
 * repeated show and hide calls harmless. Both views are made on first need and kept for later
 * searches. Keyboard notifications arrive separately and only adjust the table's insets. Since
 * delegate calls can release the controller, setActive, cancel and the text and scope handlers
 * hold a shared reference to it while they run.
 */
#include "ui/SearchDisplayController.h"

#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "ui/Application.h"
#include "ui/SearchResultsTableView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/ViewController.h"

#include <algorithm>

namespace ui {

namespace {

const AutoresizingMask kFlexibleSize = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;

Color dimmingColor() { return Color::white(0, 0.4); }

} // namespace

std::shared_ptr<SearchDisplayController> SearchDisplayController::create(std::shared_ptr<SearchBar> searchBar,
                                                                         ViewController& contentsController) {
    auto controller =
        std::make_shared<SearchDisplayController>(Private{}, std::move(searchBar), contentsController);
    // The delegate and the keyboard observers both need a shared or weak pointer to the
    // controller, which exists only once make_shared has returned. That is why neither is set up
    // in the constructor.
    if (controller->searchBar_) {
        controller->searchBar_->setDelegate(controller);
    }
    controller->observeKeyboard();
    return controller;
}

SearchDisplayController::SearchDisplayController(Private, std::shared_ptr<SearchBar> searchBar,
                                                 ViewController& contentsController)
    : searchBar_(std::move(searchBar)), contents_(&contentsController) {}

SearchDisplayController::~SearchDisplayController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // Each of these pointers is null until its view is first needed, so a controller that never
    // searched removes nothing here.
    for (const auto& view : {std::shared_ptr<View>(tableView_), tableContainer_, dimmingView_}) {
        if (view) {
            view->removeFromSuperview();
        }
    }
}

void SearchDisplayController::observeKeyboard() {
    std::weak_ptr<SearchDisplayController> weak = weak_from_this();
    auto& center = core::NotificationCenter::defaultCenter();
    // The handler captures a weak pointer, so being registered does not keep the controller alive
    // and the destructor can still run to remove the observer.
    center.addObserver(this, KeyboardWillShowNotification, nullptr, [weak](const core::Notification& n) {
        if (auto self = weak.lock()) {
            const auto frame = keyboardFrameFromUserInfo(n.userInfo, KeyboardFrameEndUserInfoKey);
            // Notifications without an end frame count as a keyboard of height 0.
            self->applyKeyboardInsets(frame ? frame->height() : 0);
        }
    });
    center.addObserver(this, KeyboardWillHideNotification, nullptr, [weak](const core::Notification&) {
        if (auto self = weak.lock()) {
            self->applyKeyboardInsets(0);
        }
    });
}

void SearchDisplayController::applyKeyboardInsets(double keyboardHeight) {
    if (!tableView_) {
        return;
    }
    // Only the bottom edges are replaced, so top and side insets set by others survive. The height
    // is assigned, not added: two notifications of 216 leave 216, not 432. A bottom inset set
    // elsewhere is overwritten.
    EdgeInsets content = tableView_->contentInset();
    content.bottom = keyboardHeight;
    tableView_->setContentInset(content);
    EdgeInsets indicators = tableView_->scrollIndicatorInsets();
    indicators.bottom = keyboardHeight;
    tableView_->setScrollIndicatorInsets(indicators);
}

// ---- The results table

void SearchDisplayController::setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    // Stored even when there is no table yet; searchResultsTableView hands it over when it makes
    // one.
    resultsDataSource_ = std::move(dataSource);
    if (tableView_) {
        tableView_->setDataSource(resultsDataSource_);
    }
}

void SearchDisplayController::setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    resultsDelegate_ = std::move(delegate);
    if (tableView_) {
        tableView_->setDelegate(resultsDelegate_);
    }
}

const std::shared_ptr<SearchResultsTableView>& SearchDisplayController::searchResultsTableView() {
    if (!tableView_) {
        auto keep = shared_from_this();
        // The member is assigned before the delegate is told, so a delegate that asks for the
        // table inside didLoadSearchResultsTableView gets this one instead of starting a second
        // creation.
        tableView_ = std::make_shared<SearchResultsTableView>(contents_->view()->bounds());
        tableView_->setAutoresizingMask(kFlexibleSize);
        tableView_->setDataSource(resultsDataSource_);
        tableView_->setDelegate(resultsDelegate_);
        if (auto d = delegate()) {
            d->didLoadSearchResultsTableView(*this, *tableView_);
        }
    }
    return tableView_;
}

std::shared_ptr<View> SearchDisplayController::dimmingView() const {
    return dimming_ ? dimmingView_ : nullptr;
}

// ---- Beginning and ending

void SearchDisplayController::setActive(bool active, bool animated) {
    // Besides ignoring repeats, this stops re-entry: if making the bar first responder below
    // reports that editing began, the nested setActive(true, true) finds active_ already set and
    // returns.
    if (active == active_) {
        return;
    }
    auto keep = shared_from_this();
    auto bar = searchBar_;
    if (active) {
        active_ = true;
        if (auto d = delegate()) {
            d->searchDisplayControllerWillBeginSearch(*this);
        }
        updateResults(animated);
        if (auto d = delegate()) {
            d->searchDisplayControllerDidBeginSearch(*this);
        }
        // active_ is read again because a delegate called above may have ended the search; the
        // keyboard must not come up for a search that is over.
        if (bar && active_ && !bar->isFirstResponder()) {
            bar->becomeFirstResponder();
        }
        return;
    }
    if (auto d = delegate()) {
        d->searchDisplayControllerWillEndSearch(*this);
    }
    // Cleared before the views go and the bar resigns, so a text change reported meanwhile makes
    // updateResults return without showing anything. The delegate therefore sees isActive() true
    // in the will-end call and false in the did-end call.
    active_ = false;
    hideResultsTable();
    hideDimming();
    if (bar) {
        bar->resignFirstResponder();
    }
    if (auto d = delegate()) {
        d->searchDisplayControllerDidEndSearch(*this);
    }
}

void SearchDisplayController::cancel() {
    auto keep = shared_from_this();
    if (searchBar_) {
        searchBar_->setText("");
    }
    setActive(false, true);
}

void SearchDisplayController::updateResults(bool animated) {
    // A missing bar counts as empty text, so an active controller without one shows the dimming
    // view.
    const bool empty = !searchBar_ || searchBar_->text().empty();
    if (!active_) {
        return;
    }
    if (empty) {
        hideResultsTable();
        showDimming(animated);
    } else {
        hideDimming();
        showResultsTable();
    }
}

void SearchDisplayController::placeBelowBar(const std::shared_ptr<View>& view) {
    View& contents = *contents_->view();
    double top = 0;
    // A bar directly in the contents view has its frame in the right coordinates already. A bar
    // elsewhere in the same window is converted, and with no bar or no common window the view
    // starts from 0.
    if (searchBar_ && searchBar_->superview() == &contents) {
        top = searchBar_->frame().maxY();
    } else if (searchBar_ && searchBar_->window() != nullptr && searchBar_->window() == contents.window()) {
        top = searchBar_->convertRectToView(searchBar_->bounds(), &contents).maxY();
    }
    const Rect b = contents.bounds();
    // Keeps the height from going negative or beyond the bounds. With bounds 320 by 480 and a bar
    // ending at 44, the view gets y 44 and height 436; a bar ending at 500 gives y 480 and height
    // 0.
    top = std::clamp(top, b.minY(), b.maxY());
    view->setFrame({b.minX(), top, b.width(), b.maxY() - top});
    view->setAutoresizingMask(kFlexibleSize);
    // Below the bar in the drawing order too, when the bar lies in the contents view.
    const auto& subviews = contents.subviews();
    auto at = std::find(subviews.begin(), subviews.end(), std::static_pointer_cast<View>(searchBar_));
    if (at != subviews.end() && view->superview() != &contents) {
        // Taking the bar's own index puts the view just before it, so the bar is drawn on top. A
        // view that is already in the contents view gets a new frame but keeps its place in the
        // order.
        contents.insertSubview(view, static_cast<std::size_t>(at - subviews.begin()));
    } else if (view->superview() != &contents) {
        contents.addSubview(view);
    }
}

void SearchDisplayController::showDimming(bool animated) {
    if (dimming_) {
        return;
    }
    if (!dimmingView_) {
        dimmingView_ = std::make_shared<View>();
        dimmingView_->setBackgroundColor(dimmingColor());
        auto tap = std::make_shared<TapGestureRecognizer>();
        // The controller owns the dimming view, which holds the recognizer and its action, so a
        // strong capture here would form a cycle and neither would be freed.
        std::weak_ptr<SearchDisplayController> weak = weak_from_this();
        tap->addTarget(weak_from_this(), [weak](GestureRecognizer&) {
            if (auto self = weak.lock()) {
                self->cancel();
            }
        });
        dimmingView_->addGestureRecognizer(tap);
    }
    dimming_ = true;
    placeBelowBar(dimmingView_);
    if (animated) {
        dimmingView_->setAlpha(0);
        // The animation captures the view itself rather than the controller, so it stays valid if
        // the controller goes away first.
        auto view = dimmingView_;
        View::animateWithDuration(kAnimationDuration, [view] { view->setAlpha(1); });
    } else {
        dimmingView_->setAlpha(1);
    }
}

void SearchDisplayController::hideDimming() {
    if (!dimming_) {
        return;
    }
    dimming_ = false;
    // dimming_ is set only after the view exists, so the pointer is not null here. The view is
    // kept, with its recognizer, for the next time.
    dimmingView_->removeFromSuperview();
}

void SearchDisplayController::showResultsTable() {
    // Every keystroke with non-empty text comes through here; returning early means the delegate
    // hears the show calls once per appearance rather than once per letter.
    if (tableShown_) {
        return;
    }
    auto table = searchResultsTableView();
    if (auto d = delegate()) {
        d->willShowSearchResultsTableView(*this, *table);
    }
    if (core::Platform::isIOS7OrLater()) {
        if (!tableContainer_) {
            tableContainer_ = std::make_shared<View>();
            tableContainer_->setBackgroundColor(Color::clearColor());
        }
        // The container must have its frame first, because the table is then sized to the
        // container's bounds.
        placeBelowBar(tableContainer_);
        table->setFrame(tableContainer_->bounds());
        table->setAutoresizingMask(kFlexibleSize);
        tableContainer_->addSubview(table);
    } else {
        placeBelowBar(table);
    }
    tableShown_ = true;
    const Application& app = Application::sharedApplication();
    // The keyboard is often up before the table exists, and applyKeyboardInsets does nothing
    // without a table, so the current height is applied again here.
    applyKeyboardInsets(app.isKeyboardVisible() ? app.keyboardFrame().height() : 0);
    if (auto d = delegate()) {
        d->didShowSearchResultsTableView(*this, *table);
    }
}

void SearchDisplayController::hideResultsTable() {
    if (!tableShown_) {
        return;
    }
    // The local pointer keeps the table alive through both delegate calls.
    auto table = tableView_;
    if (auto d = delegate()) {
        d->willHideSearchResultsTableView(*this, *table);
    }
    // Changed between the two delegate calls, so isShowingSearchResults() is still true in the
    // will-hide call and false in the did-hide call.
    tableShown_ = false;
    table->removeFromSuperview();
    if (tableContainer_) {
        tableContainer_->removeFromSuperview();
    }
    if (auto d = delegate()) {
        d->didHideSearchResultsTableView(*this, *table);
    }
}

// ---- The bar's delegate

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar&) { setActive(true, true); }

void SearchDisplayController::textDidChange(SearchBar&, const std::string& searchText) {
    auto keep = shared_from_this();
    auto d = delegate();
    // Without a delegate the table reloads. The reload precedes updateResults, so the table has
    // been asked for new rows by the time it appears. It also makes the table if needed, even when
    // the text has just become empty.
    if (!d || d->shouldReloadTableForSearchString(*this, searchText)) {
        searchResultsTableView()->reloadData();
    }
    updateResults(false);
}

void SearchDisplayController::selectedScopeButtonIndexDidChange(SearchBar&, int selectedScope) {
    auto keep = shared_from_this();
    auto d = delegate();
    if (!d || d->shouldReloadTableForSearchScope(*this, selectedScope)) {
        // The text has not changed, so whichever view is showing stays; only the rows are
        // refreshed.
        searchResultsTableView()->reloadData();
    }
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& searchBar) {
    // active_ is left set, so the results stay on screen without the keyboard.
    searchBar.resignFirstResponder();
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) { cancel(); }

} // namespace ui
