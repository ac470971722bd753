#pragma once

// The part of the shell that the sidebar search lives in, assembled as the launch assembles it:
// the reveal container in a 320 x 568 window, the search screen for it (clear view, its search
// delegate, the bar styled with the application's images), a sidebar screen that shows the search
// bar at the top of its view (above a list of its own, as the menu does) and a plain content
// screen; the sidebar is open.

#include "core/Platform.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <memory>

namespace testsupport {

struct SidebarSearchShell {
    static constexpr std::size_t kBarIndexInSidebar = 1;

    SidebarSearchShell(const std::shared_ptr<LMSidebarSearchViewControllerDelegate>& delegate,
                       std::shared_ptr<core::ManualClock> clock) {
        reveal = LMRevealViewController::create();
        reveal->view()->setBackgroundColor(ui::Color::rgb(50, 57, 74));
        search = LMSidebarSearchViewController::create(reveal);
        search->view()->setBackgroundColor(ui::Color::clearColor());
        search->setSearchDelegate(delegate);
        styleBar(*search->searchBar());

        sidebar = std::make_shared<ui::ViewController>();
        const auto& sidebarView = sidebar->view();
        sidebarView->setFrame({0, 0, LMSidebarWidth, 568});
        backdrop = std::make_shared<ui::View>(ui::Rect{0, 0, LMSidebarWidth, 568});
        backdrop->setBackgroundColor(ui::Color::rgb(54, 61, 77));
        sidebarView->addSubview(backdrop);
        sidebarView->addSubview(search->searchBar());
        list = std::make_shared<ui::View>(ui::Rect{0, 44, LMSidebarWidth, 568 - 44});
        sidebarView->addSubview(list);
        reveal->setSidebarViewController(sidebar);

        content = std::make_shared<ui::ViewController>();
        content->view()->setBackgroundColor(ui::Color::whiteColor());
        reveal->setContentViewController(content);

        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
        window->setRootViewController(reveal);
        window->makeKeyAndVisible();
        reveal->toggleSidebar(true, 0);
        driver = std::make_unique<ui::TouchDriver>(*window, std::move(clock));
    }

    // The bar as the launch styles it.
    static void styleBar(ui::SearchBar& bar) {
        bar.setAutocapitalizationType(ui::TextAutocapitalizationType::none);
        bar.setAutocorrectionType(ui::TextAutocorrectionType::no);
        bar.setBackgroundImage(ui::Image::imageNamed("searchBarBG.png"));
        bar.setPlaceholder("Search");
        bar.setTintColor(ui::Color::rgb(58, 67, 104));
        for (const auto& sub : bar.subviews()) {
            if (auto* field = dynamic_cast<ui::TextField*>(sub.get())) {
                field->setTextColor(ui::Color::rgb(154, 162, 176));
            }
        }
        if (const auto field = ui::Image::imageNamed("searchTextBG.png")) {
            bar.setSearchFieldBackgroundImage(field->resizableImageWithCapInsets({16, 17, 16, 17}),
                                              ui::ControlState::normal);
        }
        bar.setImage(ui::Image::imageNamed("searchBarIcon.png"), ui::SearchBarIcon::search,
                     ui::ControlState::normal);
    }

    const std::shared_ptr<ui::SearchBar>& bar() const { return search->searchBar(); }
    // A tap on the bar's field, wherever the bar is.
    void tapBar() { driver->tap(bar()->searchField()->convertPointToView({60, 14}, nullptr)); }
    const std::shared_ptr<ui::TableView>& resultsTable() const {
        return search->searchDisplayController()->searchResultsTableView();
    }

    std::shared_ptr<LMRevealViewController> reveal;
    std::shared_ptr<LMSidebarSearchViewController> search;
    std::shared_ptr<ui::ViewController> sidebar;
    std::shared_ptr<ui::View> backdrop;
    std::shared_ptr<ui::View> list;
    std::shared_ptr<ui::ViewController> content;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

} // namespace testsupport
