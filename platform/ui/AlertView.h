#pragma once

// An alert: a title, a message and one or more buttons in a rounded box centred over a dimmed
// cover of the key window. One alert shows at a time: an alert shown while another is visible
// waits in line and shows when those before it have been dismissed. A tap on a button dismisses
// the alert and then tells its delegate (held weakly) the button's index: the other buttons
// count from 0 in the order given and the cancel button comes last. The visible and waiting
// alerts are held by the alert line until dismissed; every alert shown is also recorded, so that
// tests can read what the user was shown. Main thread only.

#include "ui/Button.h"
#include "ui/ButtonTitles.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& /*alertView*/, int /*buttonIndex*/) {}
};

// What an alert showed, as the record of shown alerts keeps it.
struct AlertRecord {
    std::string title;
    std::string message;
    std::vector<std::string> buttonTitles; // in index order: the other buttons, then the cancel button
    bool operator==(const AlertRecord&) const = default;
};

class AlertView : public View {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kBoxWidth = 270;
    static constexpr double kButtonHeight = 44;
    static constexpr double kCornerRadius = 7;
    static constexpr double kCoverAlpha = 0.4;

    // An empty title or message is left out of the box; no cancel title gives no cancel button.
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});
    AlertView(Key, std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    int numberOfButtons() const { return buttonTitles_.count(); }
    // The cancel button's index (the last), or -1 without one.
    int cancelButtonIndex() const { return buttonTitles_.cancelIndex(); }
    const std::string& buttonTitleAtIndex(int index) const { return buttonTitles_.at(index); }
    // The button of an index, to be tapped; nullptr for an index out of range.
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // The rounded box that holds the texts and buttons.
    const std::shared_ptr<View>& boxView() const { return box_; }

    // Shows the alert now when none is visible, else puts it in line. Showing an alert that is
    // already visible or waiting changes nothing.
    void show();
    // Takes the alert away (from the screen or from the line) without telling the delegate, and
    // shows the next one in line.
    void dismiss();
    // What a tap on the button does: dismisses the alert, then tells the delegate the index.
    void dismissWithClickedButtonIndex(int index);
    bool isVisible() const;

    AlertRecord record() const { return {title_, message_, buttonTitles_.all()}; }

    // The alert on the screen now, or nullptr.
    static std::shared_ptr<AlertView> visibleAlert();
    // The alerts waiting behind the visible one, in order.
    static std::vector<std::shared_ptr<AlertView>> waitingAlerts();
    // Every alert that has been on the screen, in the order shown.
    static std::vector<AlertRecord> shownAlerts();
    // Takes every alert away, silently, and forgets the record; tests call this between cases.
    static void resetForTesting();

    void layoutSubviews() override;

  private:
    void build();
    void present();

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    ButtonTitles buttonTitles_;

    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

} // namespace ui
