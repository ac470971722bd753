// The share sheet for Twitter: when it is available, what it shows, and the web intent address
// that "Post" hands to the desktop's opener (a recording script here).

#include "services/ComposeViewController.h"

#include "support/PixelChecks.h"
#include "support/RecordingOpener.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using services::ComposeViewController;
using services::ComposeViewControllerResult;
using services::ServiceType;

// One plain colour at scale 1, so the middle of the thumbnail must show that colour whatever size
// the sheet draws it at.
std::shared_ptr<ui::Image> squareImage(const ui::Color& color) {
    ui::BitmapContext bitmap({100, 100}, 1.0);
    bitmap.context().fillRect({0, 0, 100, 100}, color);
    return bitmap.image();
}

class ComposeViewControllerTest : public testsupport::UITestFixture {
  protected:
    // The root controller has to be in a visible window before a sheet can be presented from it
    // and touched.
    void SetUp() override {
        UITestFixture::SetUp();
        root->view()->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        UITestFixture::TearDown();
    }
    // Everything goes into the sheet before it is presented, as it refuses a new text afterwards.
    // The clock then moves just past the animation, so the buttons are in their final places when
    // tapped.
    std::shared_ptr<ComposeViewController> presentSheet(const std::string& text, std::optional<net::URL> url,
                                                        std::shared_ptr<ui::Image> image = nullptr) {
        auto sheet = ComposeViewController::composeViewControllerForServiceType(ServiceType::twitter);
        sheet->setInitialText(text);
        if (url) {
            sheet->addURL(*url);
        }
        if (image) {
            sheet->addImage(image);
        }
        root->presentViewController(sheet, true);
        advance(ui::ViewController::kPresentationDuration + 0.05);
        return sheet;
    }
    void tap(const std::shared_ptr<ui::Button>& button) {
        // Converting to the null view gives window coordinates, which the touch driver works in.
        ui::TouchDriver(*window, clock).tap(button->convertRectToView(button->bounds(), nullptr).center());
    }

    testsupport::RecordingOpener opener;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
};

// Takes away one condition at a time, so each refusal has a single cause.
TEST_F(ComposeViewControllerTest, AvailableWithAnAccountAndAnOpener) {
    EXPECT_TRUE(ComposeViewController::isAvailableForServiceType(ServiceType::twitter));
    core::Platform::setTwitterAccountSetUp(false);
    EXPECT_FALSE(ComposeViewController::isAvailableForServiceType(ServiceType::twitter))
        << "no account set up";
    // The account is put back first; otherwise the next check would fail for the old reason and
    // say nothing about the opener.
    core::Platform::setTwitterAccountSetUp(true);
    core::Platform::setURLOpenerCommand((opener.folder() / "none").string());
    EXPECT_FALSE(ComposeViewController::isAvailableForServiceType(ServiceType::twitter)) << "no opener";
}

// Spaces become %20 and not a plus sign, & becomes %26 and @ becomes %40, so the text can't break
// up the query. The letters, digits and - _ . ~ stay as they are, and é goes out as its two UTF-8
// bytes, %C3%A9. The url parameter is missing altogether when none was added. The shell text shows
// that the opener gets its characters as data.
TEST_F(ComposeViewControllerTest, PostOpensTheIntentAddressWithTheTextAndURLEncoded) {
    const struct {
        const char* name;
        std::string text;
        std::optional<net::URL> url;
        std::string address;
    } cases[] = {
        {"text and url", "[MIXTAPE] Night & Day - dj_k & Lee via @Orvalo app.",
         net::URL::parse("http://orva.lo/m/1?a=b"),
         "https://twitter.com/intent/"
         "tweet?text=%5BMIXTAPE%5D%20Night%20%26%20Day%20-%20dj_k%20%26%20Lee%20via%20%"
         "40Orvalo%20app.&url=http%3A%2F%2Forva.lo%2Fm%2F1%3Fa%3Db"},
        {"no url, unreserved kept, UTF-8", "#np Caf\xC3\xA9 ~x_y.z- with the @Orvalo app.", std::nullopt,
         "https://twitter.com/intent/tweet?text=%23np%20Caf%C3%A9%20~x_y.z-%20with%20the%20%40Orvalo%20app."},
        {"shell text", "$(touch x) \"q\" 'q' `id`", std::nullopt,
         "https://twitter.com/intent/tweet?text=%24%28touch%20x%29%20%22q%22%20%27q%27%20%60id%60"},
    };
    // The opener keeps the runs of all cases, so the number to wait for grows by one each time.
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = presentSheet(c.text, c.url);
        EXPECT_EQ(sheet->textLabel()->text(), c.text);
        EXPECT_EQ(sheet->intentAddress(), c.address);
        tap(sheet->postButton());
        ASSERT_TRUE(opener.waitForRuns(++runs));
        // Lets the dismissal finish, so the next case can present its own sheet from the same
        // root.
        advance(ui::ViewController::kPresentationDuration + 0.05);
        EXPECT_EQ(root->presentedViewController(), nullptr) << "without a handler it dismisses itself";
    }
    std::vector<std::string> handed;
    for (const auto& run : opener.runs()) {
        // The address has to arrive whole, and run[0] below needs the one argument to exist.
        ASSERT_EQ(run.size(), 1u) << "one argument";
        handed.push_back(run[0]);
    }
    // Both lists are sorted, so the check doesn't depend on the order in which the opener's runs
    // were recorded.
    std::sort(handed.begin(), handed.end());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        expected.push_back(c.address);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handed, expected);
}

TEST_F(ComposeViewControllerTest, AnImageIsShownButCannotTravelAndTheHandlerHearsTheResult) {
    auto sheet = ComposeViewController::composeViewControllerForServiceType(ServiceType::twitter);
    sheet->setInitialText("[MIXTAPE] Night Drive - Nova Reign via @Orvalo app.");
    ASSERT_TRUE(sheet->addImage(squareImage(ui::Color::rgb(200, 30, 30))));
    std::vector<ComposeViewControllerResult> results;
    // With a handler set, the test dismisses the sheet itself; without one, as in the test above,
    // the sheet does it.
    sheet->setCompletionHandler([&](ComposeViewControllerResult result) {
        results.push_back(result);
        root->dismissViewControllerAnimated(true);
    });
    root->presentViewController(sheet, true);
    advance(ui::ViewController::kPresentationDuration + 0.05);
    // Refused with false, not ignored silently, and the posted address below still has the first
    // text.
    EXPECT_FALSE(sheet->setInitialText("late")) << "not once it is on the screen";
    EXPECT_FALSE(sheet->imageView()->isHidden());
    auto image = window->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        image->writePNG(*folder / "share-sheet.png");
    }
    // The thumbnail's centre in window points, doubled below to match the snapshot's scale of 2.
    const ui::Rect thumb = sheet->imageView()->convertRectToView(sheet->imageView()->bounds(), nullptr);
    EXPECT_TRUE(testsupport::isNear(
        image->pixelAt(static_cast<int>(thumb.center().x * 2), static_cast<int>(thumb.center().y * 2)),
        ui::Image::Pixel{200, 30, 30, 255}, 3))
        << "the thumbnail";

    tap(sheet->postButton());
    ASSERT_TRUE(opener.waitForRuns(1));
    // The handler's call is waited for separately from the opener's run, so the loop gets a turn
    // before the results are read.
    runLoopTurn();
    EXPECT_EQ(results, std::vector<ComposeViewControllerResult>{ComposeViewControllerResult::done});
    EXPECT_EQ(opener.runs()[0],
              (std::vector<std::string>{"https://twitter.com/intent/tweet?text=%5BMIXTAPE%5D%"
                                        "20Night%20Drive%20-%20Nova%20Reign%20via%20%40Orvalo%"
                                        "20app."}))
        << "the image is left out";
    advance(ui::ViewController::kPresentationDuration + 0.05);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Cancel tells the handler and opens nothing.
    auto other = ComposeViewController::composeViewControllerForServiceType(ServiceType::twitter);
    // This handler only records, so nothing dismisses the second sheet before the checks.
    other->setCompletionHandler([&](ComposeViewControllerResult result) { results.push_back(result); });
    // Without animation the sheet is presented at once, and one turn of the loop is enough before
    // the tap.
    root->presentViewController(other, false);
    ASSERT_EQ(root->presentedViewController(), other.get());
    runLoopTurn();
    tap(other->cancelButton());
    runLoopTurn();
    // Both sheets write to the same list, so it holds the first result followed by the new one.
    EXPECT_EQ(results, (std::vector<ComposeViewControllerResult>{ComposeViewControllerResult::done,
                                                                 ComposeViewControllerResult::cancelled}));
    // Still the one run from the first sheet's post.
    EXPECT_EQ(opener.runs().size(), 1u);
}

} // namespace
