#pragma once

// A tour of the application in its desktop window, driven by the mouse and the keyboard as a
// person would: it pushes SDL's button, motion and text events at the window's pixels where the
// screen shows what it means to press, waits until the screen has what it went for and has
// settled (nothing new drawn for a moment, nothing asked of the catalogue service for a moment),
// and writes the screen as "<name>.png" into its folder on the way. It runs on the main run loop's
// clock from a timer of its own, beside the application; at its end, or when a screen does not
// come within its time, it closes the window as a person would, which ends the application.
// Main thread only.

#include "core/RunLoop.h"

#include <SDL.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ORVAppDelegate;
class ORVTrack;

namespace core {
class Timer;
}
namespace tools {
class CatalogueService;
}
namespace ui {
class DesktopShell;
class View;
struct Point;
} // namespace ui

class Tour {
  public:
    // Screens not reached within this time end the tour as failed.
    static constexpr double kStepTimeLimit = 30;

    Tour(ui::DesktopShell& shell, tools::CatalogueService& service, std::filesystem::path folder);
    ~Tour();
    Tour(const Tour&) = delete;
    Tour& operator=(const Tour&) = delete;

    // Starts the tour on the main run loop, once the application has launched.
    void start();

    // Whether every screen of the tour was written.
    bool succeeded() const { return succeeded_; }
    // The screens written, by name, in order.
    const std::vector<std::string>& screensWritten() const { return written_; }

  private:
    struct Step {
        std::string what;            // what the step waits for, for the failure's message
        std::string screen;          // the screen written once it is there; empty: none
        std::function<bool()> ready; // whether the application shows what the step waits for
        std::function<void()> act;   // what the person then does
    };

    void addSteps();
    void tick();
    bool hasSettled(double now);
    void finish(bool succeeded);

    ORVAppDelegate& delegate() const;
    // Input, as window pixels, queued to reach SDL at their times.
    void click(const ui::Point& point);
    void clickView(const ui::View& view);
    void drag(const ui::Point& from, const ui::Point& to);
    void type(const std::string& text);
    void openSidebar();
    void holdAudio(const ORVTrack& track, double part);
    void queue(double after, const SDL_Event& event);
    SDL_Event mouseEvent(Uint32 type, const ui::Point& point) const;

    ui::DesktopShell& shell_;
    tools::CatalogueService& service_;
    std::filesystem::path folder_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double stepStartedAt_ = 0;
    double inputEndedAt_ = 0;

    struct Timed {
        double at;
        SDL_Event event;
    };
    std::deque<Timed> input_;
    double inputFrom_ = 0; // when the queued input started

    // What the settling watches: the changes drawn and the requests the service has had.
    std::uint64_t seenGeneration_ = 0;
    std::size_t seenRequests_ = 0;
    double drawnQuietSince_ = 0;
    double serviceQuietSince_ = 0;

    std::string heldTone_; // the audio of the held downloads, made once
    std::shared_ptr<core::Timer> timer_;
    std::vector<std::string> written_;
    bool succeeded_ = false;
    bool finished_ = false;
};
