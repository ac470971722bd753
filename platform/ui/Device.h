#pragma once

// The device the application runs on: a phone (tests may pretend to be a pad), with the system
// version and "iOS 7 and later" taken from the platform settings (core::Platform). Main thread.

#include <string>

namespace ui {

enum class UserInterfaceIdiom { phone = 0, pad = 1 };

class Device {
  public:
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    std::string systemVersion() const;
    std::string model() const;
    // The Foundation version number, rounded down, is above 993.
    static bool isIOS7OrLater();

    // Back to a phone; tests call this in their tear-down.
    void resetToDefaults() { idiom_ = UserInterfaceIdiom::phone; }

  private:
    Device() = default;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::phone;
};

} // namespace ui
