/*
 * Builds one ordered list of strings from two kinds of callback, so a test can check how
 * appearance calls and navigation calls interleave. A controller's title is set to its name, which
 * is why both kinds of entry carry the same label. The list belongs to the test and is held by
 * reference, so it must outlive both objects.
 */
#pragma once

// A view controller for tests that writes the calls it hears into a shared log, prefixed with its
// name, and a navigation delegate that logs into the same list.

#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Log = std::vector<std::string>;

class LoggedController : public ui::ViewController {
  public:
    // The title is taken from the member because the parameter has already been moved from.
    LoggedController(std::string name, Log& log) : name_(std::move(name)), log_(log) { setTitle(name_); }
    void viewWillAppear(bool) override {
        log_.push_back(name_ + " willAppear");
        frameAtWillAppear = view()->frame();
    }
    void viewDidAppear(bool) override { log_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + " didDisappear"); }

    const std::string& name() const { return name_; }
    ui::Rect frameAtWillAppear;

  private:
    std::string name_;
    Log& log_;
};

class LoggedNavigationDelegate : public ui::NavigationControllerDelegate {
  public:
    explicit LoggedNavigationDelegate(Log& log) : log_(log) {}
    void willShowViewController(ui::NavigationController& navigation, ui::ViewController& controller,
                                bool) override {
        std::string entry = "will-show " + controller.title();
        // Compares identity, not titles: a controller announced before it tops the stack logs
        // "will-show B (not on top)" instead of "will-show B".
        if (navigation.topViewController().get() != &controller) {
            entry += " (not on top)";
        }
        log_.push_back(entry);
    }
    void didShowViewController(ui::NavigationController&, ui::ViewController& controller, bool) override {
        log_.push_back("did-show " + controller.title());
    }

  private:
    Log& log_;
};

} // namespace testsupport
