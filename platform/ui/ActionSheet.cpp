/*
 * Builds a sheet of buttons that slides up from the bottom over a dimming cover, and tells a
 * delegate which button was chosen. The views are made once in build(), in button-index order, and
 * layoutSubviews() later walks the same order to place them. One shared slot, current(), holds the
 * sheet on show and owns it meanwhile; together with goingDown_ it decides isVisible(), which
 * panelFrame() reads to pick the raised or lowered position. Showing and dismissing therefore set
 * that state before they ask for the frame.
 */
#include "ui/ActionSheet.h"

#include "ui/Application.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <cmath>

namespace ui {

namespace {

constexpr double kTitleHeight = 44;
constexpr double kSeparatorWidth = 0.5;

Color buttonTextColor() { return Color::rgb(0, 122, 255); }
Color separatorColor() { return Color::rgb(200, 199, 204); }
Color groupColor() { return Color::white(0.97); }

// A strong reference, so a shown sheet lives on even if its caller drops it or no window was found
// to hold it.
std::shared_ptr<ActionSheet>& current() {
    static std::shared_ptr<ActionSheet> sheet;
    return sheet;
}

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::center);
    label->setBackgroundColor(Color::clearColor());
    label->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    return label;
}

// Clipping makes the square buttons and separators inside follow the rounded corners.
std::shared_ptr<View> makeGroup() {
    auto group = std::make_shared<View>();
    group->setBackgroundColor(groupColor());
    group->layer().setCornerRadius(ActionSheet::kCornerRadius);
    group->setClipsToBounds(true);
    return group;
}

} // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::optional<std::string> title,
                                                 std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    auto sheet = std::make_shared<ActionSheet>(Key{}, std::move(title), std::move(delegate),
                                               std::move(cancelButtonTitle), std::move(otherButtonTitles));
    // build() calls shared_from_this(), which works only once a shared_ptr owns the sheet, so it
    // can't run in the constructor.
    sheet->build();
    return sheet;
}

ActionSheet::ActionSheet(Key, std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : View(Screen::mainScreen().bounds()), title_(std::move(title)), delegate_(std::move(delegate)),
      buttonTitles_(std::move(cancelButtonTitle), std::move(otherButtonTitles)) {}

// Indexes match buttonTitles_, the cancel button included; one out of range gives nullptr.
std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void ActionSheet::build() {
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    cover_ = std::make_shared<View>();
    cover_->setBackgroundColor(Color::fromComponents(0, 0, 0, kCoverAlpha));
    addSubview(cover_);
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::clearColor());
    addSubview(panel_);

    // A cancel index of 0 is taken to mean that cancel is the sole button, which relies on cancel
    // coming after the others. Without this group, a non-cancel button would have no parent below.
    const bool hasOthers = buttonTitles_.cancelIndex() != 0 && numberOfButtons() > 0;
    if (title_ || hasOthers) {
        group_ = makeGroup();
        panel_->addSubview(group_);
    }
    if (title_) {
        titleLabel_ = makeLabel(*title_, Font::systemFontOfSize(13), Color::rgb(143, 142, 148));
        group_->addSubview(titleLabel_);
    }
    if (buttonTitles_.cancelIndex() >= 0) {
        cancelGroup_ = makeGroup();
        panel_->addSubview(cancelGroup_);
    }
    // The sheet owns its buttons and they own their actions, so a strong capture would be a cycle
    // that keeps the sheet alive.
    std::weak_ptr<ActionSheet> weak = std::static_pointer_cast<ActionSheet>(shared_from_this());
    for (int i = 0; i < numberOfButtons(); ++i) {
        const bool isCancel = i == buttonTitles_.cancelIndex();
        auto button = Button::buttonWithType(ButtonType::custom);
        button->addSubview(makeLabel(buttonTitles_.at(i),
                                     isCancel ? Font::boldSystemFontOfSize(20) : Font::systemFontOfSize(20),
                                     buttonTextColor()));
        button->addAction(
            [weak, i](Control&) {
                if (auto self = weak.lock()) {
                    self->dismissWithClickedButtonIndex(i, true);
                }
            },
            ControlEvents::touchUpInside);
        auto& group = isCancel ? cancelGroup_ : group_;
        // Each row but the topmost of the group gets a line at its upper edge: three other buttons
        // need three separators under a title, two without one. layoutSubviews() repeats this
        // condition to index separators_, so change both together.
        if (!isCancel && (i > 0 || titleLabel_)) {
            auto separator = std::make_shared<View>();
            separator->setBackgroundColor(separatorColor());
            group->addSubview(separator);
            separators_.push_back(separator);
        }
        group->addSubview(button);
        buttons_.push_back(button);
    }
}

// The height must agree with what layoutSubviews() stacks. With a title, two other buttons and
// cancel it is 44 + 3 * kButtonHeight + 2 * kMargin: one margin between the groups, one below the
// last.
Rect ActionSheet::panelFrame() const {
    const Rect b = bounds();
    const int others = buttonTitles_.cancelIndex() >= 0 ? numberOfButtons() - 1 : numberOfButtons();
    double height = kMargin;
    if (group_) {
        height += (titleLabel_ ? kTitleHeight : 0) + others * kButtonHeight;
    }
    if (cancelGroup_) {
        height += (group_ ? kMargin : 0) + kButtonHeight;
    }
    const double shownY = b.height() - height;
    // A sheet that is hidden or going down gets the bounds' bottom edge as its top, just out of
    // sight.
    return {kMargin, goingDown_ || !isVisible() ? b.height() : shownY, b.width() - 2 * kMargin, height};
}

// Places the contents of panel_ but not panel_ itself, whose frame belongs to the show and dismiss
// steps.
void ActionSheet::layoutSubviews() {
    View::layoutSubviews();
    cover_->setFrame(bounds());
    const double width = bounds().width() - 2 * kMargin;
    double y = 0;
    std::size_t separator = 0;
    if (titleLabel_) {
        titleLabel_->setFrame({0, 0, width, kTitleHeight});
        y = kTitleHeight;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == buttonTitles_.cancelIndex()) {
            continue;
        }
        if (i > 0 || titleLabel_) {
            separators_[separator++]->setFrame({0, y, width, kSeparatorWidth});
        }
        buttons_[static_cast<std::size_t>(i)]->setFrame({0, y, width, kButtonHeight});
        y += kButtonHeight;
    }
    if (group_) {
        group_->setFrame({0, 0, width, y});
    }
    if (cancelGroup_) {
        // y is now the height of the title and other buttons, so cancel sits one margin lower, or
        // at the top when it is alone.
        const double top = group_ ? y + kMargin : 0;
        cancelGroup_->setFrame({0, top, width, kButtonHeight});
        buttons_[static_cast<std::size_t>(buttonTitles_.cancelIndex())]->setFrame(
            {0, 0, width, kButtonHeight});
    }
    for (const auto& button : buttons_) {
        for (const auto& sub : button->subviews()) {
            sub->setFrame(button->bounds());
        }
    }
}

void ActionSheet::showFromRect(const Rect& /*rect*/, View& view, bool animated) {
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    // Also true while this sheet is still sliding away, so showing it again then does nothing.
    if (current() == self) {
        return;
    }
    if (current()) {
        // The replaced sheet goes at once, without animation and without a call to its delegate.
        current()->remove();
    }
    current() = self;
    goingDown_ = false;
    Window* window = view.window();
    if (window == nullptr) {
        window = Application::sharedApplication().keyWindow();
    }
    if (window != nullptr) {
        setFrame(window->bounds());
        window->addSubview(self);
    } else {
        setFrame(Screen::mainScreen().bounds());
    }
    // Settles the contents' frames first, leaving just the panel and the cover to change in the
    // animation.
    layoutIfNeeded();
    const Rect shown = panelFrame();
    if (!animated) {
        panel_->setFrame(shown);
        return;
    }
    // Starts with the panel's top at the bottom edge: with bounds 568 high and a panel of 200,
    // shown.y() is 368 and the offset 200, giving 568.
    panel_->setFrame(shown.offsetBy(0, bounds().height() - shown.y()));
    cover_->setAlpha(0);
    View::animateWithDuration(kAnimationDuration, [this, shown] {
        panel_->setFrame(shown);
        cover_->setAlpha(1);
    });
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    // Ignores a second tap during the slide, so the delegate hears of one choice per showing.
    if (!isVisible()) {
        return;
    }
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this()); // alive while its delegate hears
    // Must precede panelFrame(), which would otherwise return the raised position.
    goingDown_ = true;
    if (animated) {
        const Rect below = panelFrame();
        std::weak_ptr<ActionSheet> weak = self;
        View::animateWithDuration(
            kAnimationDuration, 0, AnimationOptions::curveEaseInOut,
            [this, below] {
                panel_->setFrame(below);
                cover_->setAlpha(0);
            },
            [weak](bool) {
                // Another sheet may have taken the slot during the slide; showFromRect() has then
                // removed this one already.
                if (auto sheet = weak.lock(); sheet && current() == sheet) {
                    sheet->remove();
                }
            });
    } else {
        remove();
    }
    // Runs without waiting for the slide to end, so an animated sheet is still current() here and
    // a delegate that shows another sheet replaces it.
    if (auto delegate = this->delegate()) {
        delegate->clickedButtonAtIndex(*this, index);
    }
}

void ActionSheet::remove() {
    // Leaving the superview and the slot may drop the last other references, so this one keeps the
    // sheet alive until the end.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    goingDown_ = true;
    removeFromSuperview();
    if (current() == self) {
        current().reset();
    }
}

bool ActionSheet::isVisible() const { return current().get() == this && !goingDown_; }

// Unlike isVisible(), this still gives a sheet that is sliding away.
std::shared_ptr<ActionSheet> ActionSheet::visibleActionSheet() { return current(); }

void ActionSheet::resetForTesting() {
    if (auto sheet = current()) {
        sheet->remove();
    }
}

} // namespace ui
