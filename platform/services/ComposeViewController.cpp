/*
 * Builds a share card over a dimmed background and turns the content it was given into one web
 * address for the desktop to open. The setters store text, image and address before the sheet
 * appears; viewWillAppear copies them into the views that viewDidLoad made, and
 * viewDidLayoutSubviews then sizes the card around them. Both buttons end in finish, which lets
 * the first press through and reports it to the completion handler, or dismisses the sheet when
 * there is none.
 */
#include "services/ComposeViewController.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"

#include <algorithm>
#include <utility>

namespace services {

namespace {

constexpr double kCardMargin = 10;
constexpr double kCardTop = 40;
constexpr double kBarHeight = 44;
constexpr double kPadding = 12;
constexpr double kThumbnailSide = 72;

ui::Color buttonTextColor() { return ui::Color::rgb(0, 122, 255); }

// RFC 3986: letters, digits and "-._~" stand as they are; every other byte is %XX.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be signed, so a byte from 0x80 up could be negative and the shift below
        // would index outside kHex. As unsigned, the two UTF-8 bytes of "é" become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::shared_ptr<ui::Label> makeLabel(const std::string& text, const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

std::shared_ptr<ui::Button> makeBarButton(const std::string& title, bool bold) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    auto label = makeLabel(title, bold ? ui::Font::boldSystemFontOfSize(17) : ui::Font::systemFontOfSize(17),
                           buttonTextColor());
    label->setTextAlignment(ui::TextAlignment::center);
    // The label gets no frame of its own here; this mask makes it follow the button when
    // viewDidLayoutSubviews sizes that.
    label->setAutoresizingMask(ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight);
    button->addSubview(label);
    return button;
}

} // namespace

bool ComposeViewController::isAvailableForServiceType(ServiceType /*type*/) {
    return core::Platform::isTwitterAccountSetUp() && ui::Application::sharedApplication().canOpenURLs();
}

std::shared_ptr<ComposeViewController>
ComposeViewController::composeViewControllerForServiceType(ServiceType type) {
    return std::make_shared<ComposeViewController>(type);
}

ComposeViewController::ComposeViewController(ServiceType type) : type_(type) {}

bool ComposeViewController::setInitialText(std::string text) {
    // viewWillAppear has copied the content into the views by the end of the appearance, so a
    // later change would alter the address Post opens without altering what the user sees.
    if (hasAppeared() || isAppearing()) {
        return false;
    }
    text_ = std::move(text);
    return true;
}

bool ComposeViewController::addImage(std::shared_ptr<ui::Image> image) {
    // A null image is refused, so it cannot clear one added before; a second image replaces the
    // first.
    if (hasAppeared() || isAppearing() || !image) {
        return false;
    }
    image_ = std::move(image);
    return true;
}

bool ComposeViewController::addURL(net::URL url) {
    if (hasAppeared() || isAppearing()) {
        return false;
    }
    url_ = std::move(url);
    return true;
}

std::string ComposeViewController::intentAddress() const {
    // The "text" parameter is present even when the text is empty. Encoding keeps the content from
    // splitting the query: "a & b" becomes "a%20%26%20b", and the shared address has its own "?"
    // and "&" escaped too.
    std::string address = "https://twitter.com/intent/tweet?text=" + percentEncode(text_);
    if (url_) {
        address += "&url=" + percentEncode(url_->absoluteString());
    }
    return address;
}

void ComposeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    root->setBackgroundColor(ui::Color::fromComponents(0, 0, 0, 0.4));

    card_ = std::make_shared<ui::View>();
    card_->setBackgroundColor(ui::Color::white(0.97));
    card_->layer().setCornerRadius(8);
    card_->setClipsToBounds(true);
    root->addSubview(card_);

    titleLabel_ = makeLabel("Twitter", ui::Font::boldSystemFontOfSize(17), ui::Color::blackColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::center);
    card_->addSubview(titleLabel_);

    // The controller owns the buttons and the buttons own these actions, so a strong pointer here
    // would keep the sheet alive for good. shared_from_this needs the controller to be held by a
    // shared_ptr already, as the factory method does.
    std::weak_ptr<ComposeViewController> weak =
        std::static_pointer_cast<ComposeViewController>(shared_from_this());
    cancelButton_ = makeBarButton("Cancel", false);
    cancelButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) {
                self->cancel();
            }
        },
        ui::ControlEvents::touchUpInside);
    card_->addSubview(cancelButton_);
    postButton_ = makeBarButton("Post", true);
    postButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) {
                self->post();
            }
        },
        ui::ControlEvents::touchUpInside);
    card_->addSubview(postButton_);

    textLabel_ = makeLabel("", ui::Font::systemFontOfSize(17), ui::Color::blackColor());
    textLabel_->setNumberOfLines(0);
    card_->addSubview(textLabel_);
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
    imageView_->setClipsToBounds(true);
    card_->addSubview(imageView_);
    urlLabel_ = makeLabel("", ui::Font::systemFontOfSize(13), ui::Color::rgb(143, 142, 148));
    card_->addSubview(urlLabel_);
}

void ComposeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The content is copied here and not in viewDidLoad, since the view may be loaded before the
    // setters are called.
    textLabel_->setText(text_);
    imageView_->setImage(image_);
    imageView_->setHidden(!image_);
    urlLabel_->setText(url_ ? url_->absoluteString() : "");
    view()->setNeedsLayout();
}

void ComposeViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    const double width = b.width() - 2 * kCardMargin;
    titleLabel_->setFrame({80, 0, width - 160, kBarHeight});
    cancelButton_->setFrame({0, 0, 80, kBarHeight});
    postButton_->setFrame({width - 80, 0, 80, kBarHeight});
    // With a view 320 wide the card is 300 wide and the text gets 276, or 192 beside a thumbnail
    // (72 plus 12 of padding).
    const double textWidth = width - 2 * kPadding - (image_ ? kThumbnailSide + kPadding : 0);
    const double textHeight =
        std::max(image_ ? kThumbnailSide : 0.0, textLabel_->sizeThatFits({textWidth, 1000}).height);
    textLabel_->setFrame({kPadding, kBarHeight + kPadding, textWidth, textHeight});
    imageView_->setFrame(
        {width - kPadding - kThumbnailSide, kBarHeight + kPadding, kThumbnailSide, kThumbnailSide});
    // Frames are relative to the card. With a thumbnail and short text this is 44 + 12 + 72 + 12 =
    // 140; an address line adds 20 + 12, making the card 172 high.
    double y = kBarHeight + kPadding + textHeight + kPadding;
    urlLabel_->setFrame({kPadding, y, width - 2 * kPadding, url_ ? 20.0 : 0.0});
    y += url_ ? 20 + kPadding : 0;
    card_->setFrame({kCardMargin, kCardTop, width, y});
}

void ComposeViewController::cancel() { finish(ComposeViewControllerResult::cancelled); }

void ComposeViewController::post() {
    // The check in finish would come too late here: a second press would already have opened the
    // address again.
    if (finished_) {
        return;
    }
    ui::Application::sharedApplication().openURL(intentAddress());
    finish(ComposeViewControllerResult::done);
}

// finished_ is not set back, so one controller reports one result.
void ComposeViewController::finish(ComposeViewControllerResult result) {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (completionHandler_) {
        // Taking the handler out of the member drops what it captured once it has run, which may
        // include this sheet. It is posted so that it runs after the button's action has returned,
        // and the posted copy does not need the controller to be alive.
        auto handler = std::exchange(completionHandler_, {});
        core::RunLoop::main().post([handler, result] { handler(result); });
    } else {
        dismissViewControllerAnimated(true);
    }
}

} // namespace services
