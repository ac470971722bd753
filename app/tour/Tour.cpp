/*
 * Walks the running application through a fixed list of steps, each pairing a condition the screen
 * must meet with the input that leads to the next one. A repeating timer calls tick(), which first
 * hands queued input to SDL, then checks the current step once the screen has settled, writes the
 * picture if the step names one, and runs the step's action. Actions normally queue timed SDL
 * events rather than touching the views, so their effect shows on later ticks. The queue, the step
 * index and the times of the last changes are the state these parts share. The tour ends through
 * finish(), after the last step or on a failure.
 */
#include "tour/Tour.h"

#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/Timer.h"
#include "library/ORVDownloadTableViewCell.h"
#include "library/ORVDownloadsViewController.h"
#include "library/ORVMixtapeLibraryViewController.h"
#include "library/ORVMixtapeTrackDownloadViewController.h"
#include "library/ORVTrackDownloadController.h"
#include "playback/ORVPlayerViewController.h"
#include "screens/ORVAlbumCollectionViewCell.h"
#include "screens/ORVAlbumListViewController.h"
#include "screens/ORVMixtapeInfoView.h"
#include "screens/ORVMixtapeViewController.h"
#include "screens/ORVSinglesViewController.h"
#include "shell/LMMenuViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "shell/ORVAppDelegate.h"
#include "shell/ORVTableView.h"
#include "tools/CatalogueService.h"
#include "tools/tonemp3/ToneMp3.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButton.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/DesktopShell.h"
#include "ui/Display.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/ProgressView.h"
#include "ui/SearchBar.h"
#include "ui/SearchDisplayController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// Queued input goes out on these ticks, so its times are effectively rounded up to the next one.
// The other waits, such as the 0.08 s of a held click, span several ticks.
constexpr double kTickInterval = 0.02;
// The screen has settled when nothing has been asked of the service for this long and nothing new
// drawn either; a screen on which something keeps changing (a scrolling title, a turning
// indicator, the time played) is taken once this long has passed since the last input.
constexpr double kQuietTime = 0.5;
constexpr double kMovingScreenWait = 2.0;
constexpr double kClickHold = 0.08;  // between pressing and letting go
constexpr double kInputPause = 0.15; // between two clicks, two keys
constexpr double kDragTime = 0.25;   // a drag across the bar
constexpr int kDragSteps = 8;
constexpr int kTracksToDownload = 4; // the third of them is the one still downloading
// An index counted from 0, so 2 means the third track. Once the two before it are done,
// kTracksToDownload - kStalledTrack = 4 - 2 = 2 rows are left in the Downloads list, and the steps
// count on that.
constexpr int kStalledTrack = 2;

// Every time the tour compares comes from this one clock, the main run loop's, so the differences
// between them can be held against the limits above.
double now() { return core::RunLoop::main().now().time_since_epoch().count(); }

// The navigation stack the sidebar's container shows, and the screen on its top.
ui::NavigationController* shownStack(ORVAppDelegate& delegate) {
    // Null when the container shows something else, as it does in the library, where a tab bar
    // controller stands in this place and each tab has a stack of its own.
    return dynamic_cast<ui::NavigationController*>(
        delegate.revealController()->contentViewController().get());
}
// Null when there is no stack or its top screen is of another class, so the steps use it both to
// test which screen is showing and to reach it. The pointer does not own the screen; ask again at
// each use rather than keeping it.
template <class Screen> Screen* shownScreen(ORVAppDelegate& delegate) {
    auto* stack = shownStack(delegate);
    return stack != nullptr ? dynamic_cast<Screen*>(stack->topViewController().get()) : nullptr;
}

// Whether every tile of the shown grid has its cover.
bool gridFilled(ORVAppDelegate& delegate) {
    auto* grid = shownScreen<ORVAlbumListViewController>(delegate);
    if (grid == nullptr || grid->mixtapes().empty()) {
        return false;
    }
    const auto cells = grid->collectionView()->visibleCells();
    // all_of is true for an empty range, so a grid that has not laid out its cells yet must be
    // ruled out first.
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
        const auto& cover = static_cast<const ORVAlbumCollectionViewCell&>(*cell).coverImageView()->image();
        // A tile showing the placeholder has an image too, but its cover has not arrived, so it
        // counts as unfilled.
        return cover && cover != ORVAlbumCollectionViewCell::placeholderImage();
    });
}

// Whether every row shown has its image.
bool rowsHaveImages(const ui::TableView& table) {
    const auto cells = table.visibleCells();
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
        return cell->imageView()->image() != nullptr;
    });
}

// The null target asks for window coordinates, the space mouseEvent() scales to pixels.
ui::Point centreInWindow(const ui::View& view) {
    return view.convertPointToView(view.bounds().center(), nullptr);
}

// The result comes from the table's layout, whether or not the row is in view. Nothing here
// scrolls, so the row must already be showing for a click at this point to reach it.
ui::Point rowInWindow(const ui::TableView& table, int section, int row) {
    return table.convertPointToView(table.rectForRowAtIndexPath({section, row}).center(), nullptr);
}

} // namespace

// The steps are built here but none runs before start(). Their closures hold this object's
// address, so it has to stay in place for as long as they may be called.
Tour::Tour(ui::DesktopShell& shell, tools::CatalogueService& service, std::filesystem::path folder)
    : shell_(shell), service_(service), folder_(std::move(folder)) {
    addSteps();
}

// The timer's callback holds a plain pointer to this object and must not fire after it is gone.
// There is no timer if start() was not called.
Tour::~Tour() {
    if (timer_) {
        timer_->invalidate();
    }
}

// Dereferences the cast without a check. tick() returns early until the application has its
// delegate, so the steps, which run from tick(), can rely on it.
ORVAppDelegate& Tour::delegate() const {
    return *std::dynamic_pointer_cast<ORVAppDelegate>(ui::Application::sharedApplication().delegate());
}

void Tour::start() {
    // The three clocks start now, so the first step gets its full time limit and the quiet periods
    // are counted from the start of the tour, not from zero.
    stepStartedAt_ = now();
    drawnQuietSince_ = now();
    serviceQuietSince_ = now();
    timer_ = core::Timer::scheduledTimer(core::Duration(kTickInterval), core::Repeats::repeating,
                                         [this](core::Timer&) { tick(); });
}

// ---- The tour

void Tour::addSteps() {
    // The steps run strictly in this order, and each one's action must bring about what the next
    // one waits for. A step added or moved needs its neighbours adjusted, or the tour runs into
    // the time limit.
    steps_.push_back({"the New Releases grid with its covers", "new-releases",
                      [this] { return gridFilled(delegate()); }, [this] { openSidebar(); }});
    steps_.push_back({"the open sidebar", "menu",
                      [this] { return delegate().revealController()->isSidebarShowing(); },
                      [this] {
                          const auto& field = delegate().searchController()->searchBar()->searchField();
                          // The click is meant to put the cursor in the field. The next step waits
                          // for text input to be on, since letters sent earlier could be lost.
                          click(field->convertPointToView({60, field->bounds().height() / 2}, nullptr));
                      }});
    // With an empty screen name this step writes no picture and just keeps the order right. The
    // six letters go out at 0, 0.15, 0.30, 0.45, 0.60 and 0.75 s.
    steps_.push_back({"the search field taking text", "", [this] { return shell_.isTextInputOn(); },
                      [this] { type("ledger"); }});
    steps_.push_back(
        {"the search results with their covers", "search-results",
         [this] {
             const auto& search = *delegate().searchController();
             const auto& results = search.searchDisplayController()->searchResultsTableView();
             return !search.entries().empty() && rowsHaveImages(*results);
         },
         [this] {
             const auto& results =
                 delegate().searchController()->searchDisplayController()->searchResultsTableView();
             click(rowInWindow(*results, 0, 0));
         }});
    steps_.push_back({"the mixtape with its tracks and cover", "mixtape",
                      [this] {
                          auto* screen = shownScreen<ORVMixtapeViewController>(delegate());
                          // The mixtape may already be loading behind the sidebar, so the sidebar
                          // must have closed as well, or the picture would show both and the next
                          // click might miss the bar button.
                          return screen != nullptr && !delegate().revealController()->isSidebarShowing() &&
                                 !screen->tableView()->isLoading() && screen->mixtape() &&
                                 !screen->mixtape()->tracks().empty() &&
                                 screen->mixtapeInfoView()->albumImageView()->image() != nullptr;
                      },
                      [this] { clickView(*shownStack(delegate())->navigationBar()->rightButton()); }});
    steps_.push_back({"the mixtape's action sheet", "action-sheet",
                      [] { return ui::ActionSheet::visibleActionSheet() != nullptr; },
                      [this] {
                          const auto sheet = ui::ActionSheet::visibleActionSheet();
                          const auto& titles = sheet->buttonTitles();
                          // The button is found by its title, whose position among the titles is
                          // also the button's index, so a change in the order of the sheet's
                          // buttons does no harm here. The title itself must match exactly.
                          const auto found = std::find(titles.begin(), titles.end(), "Download Mixtape");
                          clickView(*sheet->buttonAtIndex(static_cast<int>(found - titles.begin())));
                      }});
    // The picker, its first tracks ticked one by one.
    const auto picker = [this]() -> ORVMixtapeTrackDownloadViewController* {
        // The screen presented last, over everything else.
        ui::ViewController* presented = delegate().window()->rootViewController().get();
        // Follows the chain of presented screens to its end. With nothing presented this stays at
        // the root controller, which then fails the casts below unless it is itself such a stack.
        while (presented != nullptr && presented->presentedViewController() != nullptr) {
            presented = presented->presentedViewController();
        }
        auto* stack = dynamic_cast<ui::NavigationController*>(presented);
        return stack != nullptr
                   ? dynamic_cast<ORVMixtapeTrackDownloadViewController*>(stack->topViewController().get())
                   : nullptr;
    };
    // The closures copy the picker function instead of referring to it, because it is a local of
    // addSteps() and the steps run long after that has returned.
    steps_.push_back({"the track picker", "", [picker] { return picker() != nullptr; },
                      [this, picker] {
                          // All four clicks are queued at once, with the button going down at 0,
                          // 0.23, 0.46 and 0.69 s: each click holds for 0.08 s and the next
                          // follows 0.15 s later. Their points are worked out now, so the table
                          // must not move meanwhile.
                          for (int row = 0; row < kTracksToDownload; ++row) {
                              click(rowInWindow(*picker()->tableView(), 0, row));
                          }
                      }});
    steps_.push_back({"the track picker with its tracks ticked", "track-picker",
                      [picker] {
                          return picker() != nullptr &&
                                 static_cast<int>(picker()->selectedTracks().size()) == kTracksToDownload;
                      },
                      [this, picker] {
                          // The first download waits for the Downloads screen to show; another one
                          // comes only half way, and then no more for as long as the tour lasts.
                          const auto& tracks = picker()->selectedTracks();
                          // Both answers must be set before the button is pressed, or the
                          // transfers could start with the ordinary audio. That order holds
                          // because clickView() merely queues the click, which reaches SDL on a
                          // later tick.
                          holdAudio(*tracks[0], 0);
                          holdAudio(*tracks[kStalledTrack], 0.5);
                          clickView(*picker()->navigationController()->navigationBar()->rightButton());
                      }});
    // The picker must be gone as well as the alert there, so that the click does not land while
    // one is still giving way to the other.
    steps_.push_back({"the alert that the mixtape is downloading", "",
                      [picker] { return picker() == nullptr && ui::AlertView::visibleAlert() != nullptr; },
                      [this] { clickView(*ui::AlertView::visibleAlert()->buttonAtIndex(0)); }});
    steps_.push_back({"the mixtape again", "",
                      [this] {
                          return ui::AlertView::visibleAlert() == nullptr &&
                                 shownScreen<ORVMixtapeViewController>(delegate()) != nullptr;
                      },
                      [this] {
                          // The last track, which is not among the downloads.
                          auto* screen = shownScreen<ORVMixtapeViewController>(delegate());
                          const int last = static_cast<int>(screen->mixtape()->tracks().size()) - 1;
                          click(rowInWindow(*screen->tableView(), 0, last));
                      }});
    steps_.push_back({"the last track playing", "now-playing",
                      [this] {
                          // Compares with the shared player itself, not just its class, and wants
                          // it playing. If its screen keeps changing as it plays, it is taken by
                          // the longer wait in hasSettled().
                          const auto& player = ORVPlayerViewController::sharedPlayer();
                          return shownScreen<ORVPlayerViewController>(delegate()) == player.get() &&
                                 player->isPlaying();
                      },
                      [this] { openSidebar(); }});
    // Makes an action for a menu row. Section and row are copied into it, while the menu and the
    // row's place are looked up when the step acts, with the sidebar open.
    const auto sidebarThenRow = [this](int section, int row) {
        return [this, section, row] {
            const auto& menu = *delegate().menuController()->menuTableView();
            click(rowInWindow(menu, section, row));
        };
    };
    const auto sidebarOpen = [this] { return delegate().revealController()->isSidebarShowing(); };
    steps_.push_back({"the open sidebar", "", sidebarOpen, sidebarThenRow(0, 0)});
    // The library's tabs, and the screen on top of the selected one.
    const auto libraryTab = [this](int index) -> ui::ViewController* {
        // Reporting no tab while the sidebar is showing makes the library's steps wait until it
        // has closed, so their clicks reach the tab bar.
        if (delegate().revealController()->isSidebarShowing()) {
            return nullptr;
        }
        auto* tabs =
            dynamic_cast<ui::TabBarController*>(delegate().revealController()->contentViewController().get());
        if (tabs == nullptr || tabs->selectedIndex() != index) {
            return nullptr;
        }
        auto* stack = dynamic_cast<ui::NavigationController*>(tabs->selectedViewController());
        return stack != nullptr ? stack->topViewController().get() : nullptr;
    };
    const auto clickTab = [this](int index) {
        return [this, index] {
            auto* tabs = dynamic_cast<ui::TabBarController*>(
                delegate().revealController()->contentViewController().get());
            const auto& bar = *tabs->tabBar();
            click(bar.convertPointToView(bar.rectForItemAtIndex(index).center(), nullptr));
        };
    };
    steps_.push_back({"the library", "", [libraryTab] { return libraryTab(0) != nullptr; }, clickTab(1)});
    // Gives no rows when the Downloads tab is not in front, so the steps that count rows also
    // check that its screen is showing. Cells of other classes are skipped.
    const auto downloadRows = [libraryTab]() -> std::vector<ORVDownloadTableViewCell*> {
        auto* downloads = dynamic_cast<ORVDownloadsViewController*>(libraryTab(1));
        std::vector<ORVDownloadTableViewCell*> rows;
        if (downloads != nullptr) {
            for (const auto& cell : downloads->tableView()->visibleCells()) {
                if (auto* row = dynamic_cast<ORVDownloadTableViewCell*>(cell.get())) {
                    rows.push_back(row);
                }
            }
        }
        return rows;
    };
    // Four rows mean that not one download has finished yet. Ending the waits lets the first
    // track's audio, held before its first byte, go on.
    steps_.push_back({"the downloads waiting", "",
                      [downloadRows] { return static_cast<int>(downloadRows().size()) == kTracksToDownload; },
                      [this] { service_.endWaits(); }});
    steps_.push_back({"the first downloads done and the next half way", "downloads",
                      [downloadRows] {
                          // Finished downloads leave the list, so the third track is then the
                          // front row. It receives half of its audio and no more, and 0.45 lies a
                          // little under that half, so the test does not depend on the exact
                          // fraction shown.
                          const auto rows = downloadRows();
                          return static_cast<int>(rows.size()) == kTracksToDownload - kStalledTrack &&
                                 rows.front()->progressView()->progress() >= 0.45;
                      },
                      clickTab(0)});
    steps_.push_back({"the library with the downloaded mixtape", "library",
                      [libraryTab] {
                          auto* library = dynamic_cast<ORVMixtapeLibraryViewController*>(libraryTab(0));
                          return library != nullptr && !library->mixtapes().empty();
                      },
                      [this] { openSidebar(); }});
    steps_.push_back({"the open sidebar", "", sidebarOpen, sidebarThenRow(1, 1)});
    // The grid left behind may still be filled while the sidebar is open, so a full grid counts
    // only once the sidebar has closed.
    const auto gridShown = [this] {
        return !delegate().revealController()->isSidebarShowing() && gridFilled(delegate());
    };
    steps_.push_back({"the Popular grid with its covers", "popular", gridShown, [this] { openSidebar(); }});
    steps_.push_back({"the open sidebar", "", sidebarOpen, sidebarThenRow(1, 2)});
    steps_.push_back({"the Upcoming grid with its covers", "upcoming", gridShown, [this] { openSidebar(); }});
    steps_.push_back({"the open sidebar", "", sidebarOpen, sidebarThenRow(2, 0)});
    steps_.push_back({"the singles with their covers", "singles",
                      [this] {
                          auto* singles = shownScreen<ORVSinglesViewController>(delegate());
                          return singles != nullptr && !delegate().revealController()->isSidebarShowing() &&
                                 !singles->singles().empty() && rowsHaveImages(*singles->tableView());
                      },
                      [] {}});
}

// The track's audio, from the service, sends `part` of itself and then waits: until endWaits()
// when nothing was sent, else for as long as the tour lasts.
void Tour::holdAudio(const ORVTrack& track, double part) {
    // A track without an address has no path to hold the audio under, so it is left as it is.
    if (!track.playURL()) {
        return;
    }
    // The tone is encoded on the first call and copied into each answer after that. If encoding
    // fails it stays empty, and the next call tries again.
    if (heldTone_.empty()) {
        if (auto tone = tonemp3::encodeTone(tonemp3::steadyTone(60, 330))) {
            heldTone_ = std::move(tone->bytes);
        }
    }
    tools::AudioAnswer answer;
    answer.bytes = heldTone_;
    // The fraction is cut to whole bytes: half of 1001 bytes is 500, and a part of 0 stalls before
    // anything is sent.
    answer.stallAfterBytes = static_cast<std::size_t>(static_cast<double>(answer.bytes.size()) * part);
    // An hour outlasts the tour: its 22 steps of at most about 30 s each come to some 11 minutes.
    answer.stall = std::chrono::hours(1);
    service_.setAudio(std::string(track.playURL()->path()), std::move(answer));
}

// ---- Driving

void Tour::tick() {
    if (!std::dynamic_pointer_cast<ORVAppDelegate>(ui::Application::sharedApplication().delegate())) {
        return; // not launched yet
    }
    const double time = now();
    // Called on every tick, even when the answer is not used below, because it also records when
    // the screen and the service last changed. Calling it less often would date those changes too
    // late.
    const bool settled = hasSettled(time);
    if (!input_.empty()) {
        // Sends everything that is due, in order, so a late tick catches up instead of dropping
        // events. While input is left, no step is checked, and the wait for a moving screen counts
        // from the last such tick.
        while (!input_.empty() && input_.front().at <= time - inputFrom_) {
            SDL_PushEvent(&input_.front().event);
            input_.pop_front();
        }
        inputEndedAt_ = time;
        return;
    }
    if (next_ >= steps_.size()) {
        finish(true);
        return;
    }
    const Step& step = steps_[next_];
    // Checked before readiness, so a step that becomes ready after its limit still fails. The time
    // runs from the previous step's action and includes the playing of its input.
    if (time - stepStartedAt_ > kStepTimeLimit) {
        // What the screen showed instead, for whoever looks into it.
        const auto file = folder_ / "tour-failed.png";
        if (const auto frame = shell_.lastFrame()) {
            frame->writePNG(file);
        }
        std::fprintf(stderr, "The tour waited %.0f s for %s in vain; the screen then is in %s.\n",
                     kStepTimeLimit, step.what.c_str(), file.c_str());
        finish(false);
        return;
    }
    if (!settled || !step.ready()) {
        return;
    }
    if (!step.screen.empty()) {
        const auto file = folder_ / (step.screen + ".png");
        const auto frame = shell_.lastFrame();
        // A missing frame fails the tour just like a file that cannot be written, so a successful
        // tour has a picture for every named screen.
        if (!frame || !frame->writePNG(file)) {
            std::fprintf(stderr, "The tour cannot write %s.\n", file.c_str());
            finish(false);
            return;
        }
        written_.push_back(step.screen);
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
    }
    // The origin of the input's times must be set before the action queues anything, since tick()
    // measures each event's time from it. The action starts with an empty queue, because steps are
    // reached only once the earlier input has gone out.
    ++next_;
    inputFrom_ = time;
    step.act();
    stepStartedAt_ = time;
    inputEndedAt_ = time;
}

bool Tour::hasSettled(double time) {
    // A changed generation number means something was drawn since the last tick, which restarts
    // the quiet period. The request count below works the same way for the service.
    const std::uint64_t generation = ui::Display::generation();
    if (generation != seenGeneration_) {
        seenGeneration_ = generation;
        drawnQuietSince_ = time;
    }
    const std::size_t requests = service_.requestCount();
    if (requests != seenRequests_) {
        seenRequests_ = requests;
        serviceQuietSince_ = time;
    }
    // This holds for moving screens too: while requests keep coming, no length of waiting makes
    // the screen count as settled.
    if (time - serviceQuietSince_ < kQuietTime) {
        return false;
    }
    const bool still =
        shell_.showsLatestChanges() && !shell_.isMoving() && time - drawnQuietSince_ >= kQuietTime;
    // With the last input at 10.0 s and the last request at 10.4 s, a screen that never stops
    // moving counts as settled from 12.0 s, and a still one from 10.9 s if nothing was drawn after
    // 10.4 s.
    return still || time - inputEndedAt_ >= kMovingScreenWait;
}

void Tour::finish(bool succeeded) {
    // The first outcome stands: a later call can neither change it nor ask the application to quit
    // again.
    if (finished_) {
        return;
    }
    finished_ = true;
    succeeded_ = succeeded;
    timer_->invalidate();
    // Closing the window ends the application.
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// ---- Input

SDL_Event Tour::mouseEvent(Uint32 type, const ui::Point& point) const {
    // Points are laid out on a screen of 320 by 568, while SDL counts window pixels. In a window
    // of 640 by 1136 the point (100, 50) becomes the pixel (200, 100).
    const ui::Size window = shell_.windowSize();
    const int x = static_cast<int>(point.x * window.width / 320.0);
    const int y = static_cast<int>(point.y * window.height / 568.0);
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
        // The motion reports the left button as held, which marks it as part of a drag and not as
        // a pointer passing over.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    return event;
}

// The delay counts from the event queued before, not from now, so the times add up along the queue
// and stay in order. In an empty queue it counts from the moment the step acted.
void Tour::queue(double after, const SDL_Event& event) {
    const double last = input_.empty() ? 0 : input_.back().at;
    input_.push_back({last + after, event});
}

// The first press goes out at once and later ones after a pause, so several clicks can be queued
// in a row without running together.
void Tour::click(const ui::Point& point) {
    queue(input_.empty() ? 0 : kInputPause, mouseEvent(SDL_MOUSEBUTTONDOWN, point));
    queue(kClickHold, mouseEvent(SDL_MOUSEBUTTONUP, point));
}

void Tour::clickView(const ui::View& view) { click(centreInWindow(view)); }

void Tour::drag(const ui::Point& from, const ui::Point& to) {
    queue(input_.empty() ? 0 : kInputPause, mouseEvent(SDL_MOUSEBUTTONDOWN, from));
    for (int i = 1; i <= kDragSteps; ++i) {
        // The eight moves come 0.25 / 8 = 0.03125 s apart. At the last one t is 1, so the pointer
        // is already at the end point when the button is let go at that same time.
        const double t = double(i) / kDragSteps;
        queue(kDragTime / kDragSteps,
              mouseEvent(SDL_MOUSEMOTION, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
    }
    queue(0, mouseEvent(SDL_MOUSEBUTTONUP, to));
}

// Drags the shown stack's navigation bar to the right, which opens the sidebar.
void Tour::openSidebar() {
    // Takes the bar of the shown stack or, in the library, that of the selected tab's stack. If
    // neither is there nothing is queued, and the next step runs into its time limit.
    auto* stack = shownStack(delegate());
    ui::View* bar = stack != nullptr ? stack->navigationBar().get() : nullptr;
    if (bar == nullptr) {
        if (auto* tabs = dynamic_cast<ui::TabBarController*>(
                delegate().revealController()->contentViewController().get())) {
            if (auto* tab = dynamic_cast<ui::NavigationController*>(tabs->selectedViewController())) {
                bar = tab->navigationBar().get();
            }
        }
    }
    if (bar == nullptr) {
        return;
    }
    // Starts at the middle of the bar, clear of the buttons at its ends, and moves 200 points to
    // the right at the same height.
    const ui::Point from = bar->convertPointToView({160, 22}, nullptr);
    drag(from, {from.x + 200, from.y});
}

void Tour::type(const std::string& text) {
    // Sends one event per byte, which is right for plain ASCII text; a character of several bytes
    // would be split. The zeroed event supplies the end of the string after the letter.
    for (const char c : text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.text[0] = c;
        queue(input_.empty() ? 0 : kInputPause, event);
    }
}
