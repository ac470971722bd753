#pragma once

// The part of the shell that the sidebar search lives in, assembled as the launch assembles it:
// the reveal container in a 320 x 568 window, the search screen for it (clear view, its search
// delegate, the bar styled with the application's images) and the side menu with the launch's
// three lists, whose rows show plain navigation stacks (stand-ins for the section screens); the
// menu shows the search bar at the top and its start row's stack as the content. The sidebar is
// open.

#include "core/Platform.h"
#include "shell/LMMenuViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <memory>

namespace testsupport {

struct SidebarSearchShell {
    // The search bar's place among the menu view's subviews: the first, above the table.
    static constexpr std::size_t kBarIndexInMenu = 0;

    SidebarSearchShell(const std::shared_ptr<LMSidebarSearchViewControllerDelegate>& delegate,
                       std::shared_ptr<core::ManualClock> clock) {
        reveal = LMRevealViewController::create();
        reveal->view()->setBackgroundColor(ui::Color::rgb(50, 57, 74));
        search = LMSidebarSearchViewController::create(reveal);
        search->view()->setBackgroundColor(ui::Color::clearColor());
        search->setSearchDelegate(delegate);
        styleBar(*search->searchBar());

        auto stack = [] {
            return std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        };
        library = stack();
        newReleases = stack();
        popular = stack();
        upcoming = stack();
        singles = stack();
        auto entry = [](std::string text) {
            return LMMenuCellInfo{{std::string(LMMenuCellTextKey), std::move(text)}};
        };
        menu = LMMenuViewController::create(
            reveal, search->searchBar(), {std::nullopt, "MIXTAPES", "SINGLES"},
            {{library}, {newReleases, popular, upcoming}, {singles}},
            {{entry("Library")},
             {entry("New Releases"), entry("Popular Right Now"), entry("Upcoming")},
             {entry("New Releases")}});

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
    std::shared_ptr<LMMenuViewController> menu;
    std::shared_ptr<ui::NavigationController> library, newReleases, popular, upcoming, singles;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

} // namespace testsupport
