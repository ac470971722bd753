/*
 * Puts up alerts one at a time from a single queue shared by the whole program. create builds the
 * box and its buttons once; show appends the alert to the queue and presents it if it is alone
 * there; dismiss takes it out and, if it was in front, presents the next. A button's action goes
 * through dismissWithClickedButtonIndex, which dismisses first and tells the delegate afterwards.
 * Being first in the queue is what counts as visible, so there is no flag to keep in step.
 */
#include "ui/AlertView.h"

#include "ui/Application.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kPadding = 16;
constexpr double kTopPadding = 20;
constexpr double kTextGap = 4;
constexpr double kSeparatorWidth = 0.5;

Color buttonTextColor() { return Color::rgb(0, 122, 255); }
Color separatorColor() { return Color::rgb(200, 199, 204); }

// The visible alert first, then those waiting, in order.
std::vector<std::shared_ptr<AlertView>>& line() {
    // The strong pointers keep an alert alive while it shows or waits, even if its creator lets go
    // of it.
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

// Records are copies of the texts, so they outlast the alerts they describe.
std::vector<AlertRecord>& shown() {
    static std::vector<AlertRecord> records;
    return records;
}

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::center);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

} // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto alert = std::make_shared<AlertView>(Key{}, std::move(title), std::move(message), std::move(delegate),
                                             std::move(cancelButtonTitle), std::move(otherButtonTitles));
    // Building is a separate step because it calls shared_from_this, which works only once a
    // shared_ptr owns the alert.
    alert->build();
    return alert;
}

// Public so that make_shared can call it, while the private Key leaves create as the way in for
// outside code.
AlertView::AlertView(Key, std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Screen::mainScreen().bounds()), title_(std::move(title)), message_(std::move(message)),
      delegate_(std::move(delegate)),
      buttonTitles_(std::move(cancelButtonTitle), std::move(otherButtonTitles)) {}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void AlertView::build() {
    setBackgroundColor(Color::fromComponents(0, 0, 0, kCoverAlpha));
    setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);

    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97));
    box_->layer().setCornerRadius(kCornerRadius);
    box_->setClipsToBounds(true);
    addSubview(box_);

    if (!title_.empty()) {
        titleLabel_ = makeLabel(title_, Font::boldSystemFontOfSize(17), Color::blackColor());
        titleLabel_->setNumberOfLines(0);
        box_->addSubview(titleLabel_);
    }
    if (!message_.empty()) {
        messageLabel_ = makeLabel(message_, Font::systemFontOfSize(13), Color::blackColor());
        messageLabel_->setNumberOfLines(0);
        box_->addSubview(messageLabel_);
    }
    // The alert owns its buttons and they own their actions, so a strong pointer in the action
    // would form a cycle and the alert would never be freed.
    std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
    // Each pass adds one separator and one button, so both vectors share the button's index;
    // layoutSubviews relies on that.
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto separator = std::make_shared<View>();
        separator->setBackgroundColor(separatorColor());
        box_->addSubview(separator);
        separators_.push_back(separator);

        auto button = Button::buttonWithType(ButtonType::custom);
        const bool isCancel = i == buttonTitles_.cancelIndex();
        auto label = makeLabel(buttonTitles_.at(i),
                               isCancel ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17),
                               buttonTextColor());
        label->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
        button->addSubview(label);
        button->addAction(
            [weak, i](Control&) {
                if (auto self = weak.lock()) {
                    self->dismissWithClickedButtonIndex(i);
                }
            },
            ControlEvents::touchUpInside);
        box_->addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    View::layoutSubviews();
    const double textWidth = kBoxWidth - 2 * kPadding;
    double y = kTopPadding;
    for (const auto& label : {titleLabel_, messageLabel_}) {
        if (!label) {
            continue;
        }
        // The gap goes only between the two texts, since y has moved past the top padding only
        // after a label was placed. A title 20 high takes y from 20 to 40, and the message then
        // starts at 44.
        if (y > kTopPadding) {
            y += kTextGap;
        }
        const Size size = label->sizeThatFits({textWidth, 10000});
        label->setFrame({kPadding, y, textWidth, size.height});
        y += size.height;
    }
    y += kTopPadding;

    // Two buttons stand side by side; one, or more than two, one above the other.
    const bool sideBySide = buttons_.size() == 2;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        Rect frame;
        if (sideBySide) {
            // Each button is 135 wide. The first separator runs across the whole box above both,
            // and the second stands upright at x 135 between them.
            frame = {i * kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight};
            separators_[i]->setFrame(i == 0 ? Rect{0, y - kSeparatorWidth, kBoxWidth, kSeparatorWidth}
                                            : Rect{frame.x(), y, kSeparatorWidth, kButtonHeight});
        } else {
            frame = {0, y + static_cast<double>(i) * kButtonHeight, kBoxWidth, kButtonHeight};
            separators_[i]->setFrame({0, frame.y() - kSeparatorWidth, kBoxWidth, kSeparatorWidth});
        }
        buttons_[i]->setFrame(frame);
        for (const auto& sub : buttons_[i]->subviews()) {
            sub->setFrame({0, 0, frame.width(), frame.height()});
        }
    }
    // Without texts y is 40 here, so one button gives a box 84 high. In bounds of 320 by 480 it is
    // placed at (25, 198); rounding keeps the origin on whole points.
    const double buttonsHeight =
        sideBySide ? kButtonHeight : static_cast<double>(buttons_.size()) * kButtonHeight;
    const double height = y + buttonsHeight;
    const Rect b = bounds();
    box_->setFrame(
        {std::round((b.width() - kBoxWidth) / 2), std::round((b.height() - height) / 2), kBoxWidth, height});
}

void AlertView::show() {
    auto& alerts = line();
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (std::find(alerts.begin(), alerts.end(), self) != alerts.end()) {
        return;
    }
    alerts.push_back(self);
    // Alone in the queue means nothing was showing; otherwise dismiss presents this alert when its
    // turn comes.
    if (alerts.size() == 1) {
        present();
    }
}

void AlertView::present() {
    // Recorded here and not in show, so an alert dismissed while still waiting leaves no record.
    shown().push_back(record());
    if (Window* window = Application::sharedApplication().keyWindow()) {
        setFrame(window->bounds());
        window->addSubview(shared_from_this());
    } else {
        setFrame(Screen::mainScreen().bounds());
    }
    layoutIfNeeded();
}

void AlertView::dismiss() {
    auto& alerts = line();
    // Erasing the queue's pointer may drop the last other owner, so this one keeps the alert alive
    // to the end of the method.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    const auto it = std::find(alerts.begin(), alerts.end(), self);
    if (it == alerts.end()) {
        return;
    }
    // Worked out before the erase, which invalidates the iterator. Dismissing a waiting alert
    // leaves the visible one where it is.
    const bool wasVisible = it == alerts.begin();
    alerts.erase(it);
    if (wasVisible) {
        removeFromSuperview();
        if (!alerts.empty()) {
            alerts.front()->present();
        }
    }
}

void AlertView::dismissWithClickedButtonIndex(int index) {
    auto self = std::static_pointer_cast<AlertView>(shared_from_this()); // alive while its delegate hears
    // By the time the delegate hears, the next waiting alert is already up, so an alert shown from
    // the delegate's answer queues behind it.
    dismiss();
    if (auto delegate = this->delegate()) {
        delegate->clickedButtonAtIndex(*this, index);
    }
}

bool AlertView::isVisible() const {
    const auto& alerts = line();
    return !alerts.empty() && alerts.front().get() == this;
}

std::shared_ptr<AlertView> AlertView::visibleAlert() {
    const auto& alerts = line();
    return alerts.empty() ? nullptr : alerts.front();
}

std::vector<std::shared_ptr<AlertView>> AlertView::waitingAlerts() {
    const auto& alerts = line();
    // The empty case is split off because begin() + 1 is not valid on an empty vector.
    return alerts.empty() ? std::vector<std::shared_ptr<AlertView>>{}
                          : std::vector<std::shared_ptr<AlertView>>(alerts.begin() + 1, alerts.end());
}

std::vector<AlertRecord> AlertView::shownAlerts() { return shown(); }

void AlertView::resetForTesting() {
    // The queue is emptied before the views are removed, so no waiting alert gets presented; the
    // local vector keeps the alerts alive during the loop.
    auto alerts = std::move(line());
    line().clear();
    for (const auto& alert : alerts) {
        alert->removeFromSuperview();
    }
    shown().clear();
}

} // namespace ui
