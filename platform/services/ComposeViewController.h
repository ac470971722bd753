#pragma once

// The share sheet for a social service (Twitter): a modal screen that shows the text to post, an
// added image (as a thumbnail) or web address, and "Cancel" and "Post". There is no account on
// this desktop to post from: "Post" hands the service's web intent address, with the text and the
// address filled in, to the desktop's opener (ui::Application::openURL), where the user can still
// edit the post and sends it. An image cannot travel through that address: the sheet shows it and
// "Post" leaves it out. Either button then calls the completion handler (done or cancelled) on the
// main thread; without one the sheet dismisses itself. Main thread only.

#include "net/URL.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
} // namespace ui

namespace services {

enum class ServiceType { twitter };
enum class ComposeViewControllerResult { cancelled = 0, done = 1 };

class ComposeViewController : public ui::ViewController {
  public:
    using CompletionHandler = std::function<void(ComposeViewControllerResult)>;

    // Sharing works when the user has an account set up (core::Platform::isTwitterAccountSetUp)
    // and the desktop's opener can be found.
    static bool isAvailableForServiceType(ServiceType type);
    static std::shared_ptr<ComposeViewController> composeViewControllerForServiceType(ServiceType type);

    explicit ComposeViewController(ServiceType type);

    ServiceType serviceType() const { return type_; }
    // Each answers whether it was taken: never once the sheet is on the screen.
    bool setInitialText(std::string text);
    bool addImage(std::shared_ptr<ui::Image> image);
    bool addURL(net::URL url);
    const std::string& initialText() const { return text_; }
    const std::shared_ptr<ui::Image>& image() const { return image_; }
    const std::optional<net::URL>& url() const { return url_; }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

    // The address "Post" opens: https://twitter.com/intent/tweet?text=T&url=U, T and U
    // percent-encoded UTF-8 with only the unreserved characters kept; no url without one.
    std::string intentAddress() const;

    // The buttons' actions.
    void cancel();
    void post();

    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Button>& postButton() const { return postButton_; }
    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& urlLabel() const { return urlLabel_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

  private:
    void finish(ComposeViewControllerResult result);

    ServiceType type_;
    std::string text_;
    std::shared_ptr<ui::Image> image_;
    std::optional<net::URL> url_;
    CompletionHandler completionHandler_;
    bool finished_ = false;

    std::shared_ptr<ui::View> card_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> postButton_;
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> urlLabel_;
};

} // namespace services
