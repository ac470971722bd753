#pragma once

// An action sheet: a column of buttons, with an optional title above them, that rises from the
// bottom of the window over a dimmed screen. The other buttons stand together in one rounded
// group in the order given and the cancel button alone in a group below them; their indexes
// follow that order, the cancel button last. It lies above the window's views (as a subview of
// the window) and is drawn with it; it is no presentation, so the delegate may present a screen
// from its answer. Showing it and taking it down slide over kAnimationDuration on the main run
// loop's clock (or happen at once). A tap on a button takes the sheet down and tells the delegate
// (held weakly) the button's index, once: taps while it goes down do nothing. One sheet shows at
// a time; showing another takes the first away without telling its delegate. Main thread only.

#include "ui/Button.h"
#include "ui/ButtonTitles.h"
#include "ui/Geometry.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& /*actionSheet*/, int /*buttonIndex*/) {}
};

class ActionSheet : public View {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kButtonHeight = 44;
    static constexpr double kMargin = 8;
    static constexpr double kCornerRadius = 4;
    static constexpr double kCoverAlpha = 0.4;

    // No title gives none; no cancel title gives no cancel button.
    static std::shared_ptr<ActionSheet> create(std::optional<std::string> title,
                                               std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});
    ActionSheet(Key, std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::optional<std::string>& title() const { return title_; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    int numberOfButtons() const { return buttonTitles_.count(); }
    // The cancel button's index (the last), or -1 without one.
    int cancelButtonIndex() const { return buttonTitles_.cancelIndex(); }
    // Every button's title in index order.
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_.all(); }
    const std::string& buttonTitleAtIndex(int index) const { return buttonTitles_.at(index); }
    // The button of an index, to be tapped; nullptr for an index out of range.
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // What holds the groups of buttons, at the bottom of the sheet.
    const std::shared_ptr<View>& panelView() const { return panel_; }

    // Shows the sheet over the window of the view (the key window when the view is in none). On
    // this screen the sheet always rises from the window's bottom, wherever the rectangle lies.
    void showFromRect(const Rect& rect, View& view, bool animated);
    // What a tap on the button does: takes the sheet down, then tells the delegate the index.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // Shown and not going down.
    bool isVisible() const;

    // The sheet on the screen now (going down included), or nullptr.
    static std::shared_ptr<ActionSheet> visibleActionSheet();
    // Takes the sheet away at once, silently; tests call this between cases.
    static void resetForTesting();

    void layoutSubviews() override;

  private:
    void build();
    void remove();
    Rect panelFrame() const;

    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    ButtonTitles buttonTitles_;
    bool goingDown_ = false;

    std::shared_ptr<View> cover_;
    std::shared_ptr<View> panel_;
    std::shared_ptr<View> group_;
    std::shared_ptr<View> cancelGroup_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

} // namespace ui
