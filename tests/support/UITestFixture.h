#pragma once

// The base of tests of views and controllers (executables that link orv_ui): the main run loop on
// a manual clock, and the platform, application and device settings back to their defaults
// afterwards, with no alert or action sheet left on the screen or in line.

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class UITestFixture : public ::testing::Test {
  protected:
    void SetUp() override { clock = core::RunLoop::main().useManualClock(); }
    void TearDown() override {
        ui::AlertView::resetForTesting();
        ui::ActionSheet::resetForTesting();
        core::RunLoop::main().reset();
        core::RunLoop::main().useSteadyClock();
        core::Platform::resetToDefaults();
        ui::Application::sharedApplication().resetToDefaults();
        ui::Device::currentDevice().resetToDefaults();
    }

    // One turn of the main run loop: posted tasks (completions, layout passes) and due timers.
    static void runLoopTurn() { core::RunLoop::main().runOnce(); }
    void advance(double seconds) { clock->advance(core::Duration(seconds)); }

    std::shared_ptr<core::ManualClock> clock;
};

// Where tests keep the pictures they render for people to look at: the folder named by
// ORV_RENDER_DIR, or none (the pictures are then only checked, not kept).
inline std::optional<std::filesystem::path> renderOutputFolder() {
    const char* dir = std::getenv("ORV_RENDER_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        return std::nullopt;
    }
    std::filesystem::create_directories(dir);
    return std::filesystem::path(dir);
}

} // namespace testsupport
