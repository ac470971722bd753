// The first responder of a window, typed text and editing keys, the keyboard's notifications and
// the text field: editing by grapheme cluster, its events and delegate, the clear button and the
// caret kept in view.

#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/Strings.h"
#include "support/UITestFixture.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ui::ControlEvents;
using ui::Key;
using ui::Rect;

// A view that may become first responder but takes no text.
class FocusableView : public ui::View {
  public:
    using View::View;
    // It can hold focus, yet sendText finds nothing to deliver to, and the keyboard hides when it
    // takes over from a field.
    bool canBecomeFirstResponder() const override { return true; }
};

// Counts a control's editing events.
struct EventCounter {
    // Reading an event that never fired inserts a zero, so a test can compare with 0 without
    // asking whether the entry exists.
    std::map<ControlEvents, int> counts;
    // Each action captures the counter's address, so the counter must stay alive and in place for
    // as long as the control may fire. The tests that watch a field end its editing before they
    // return.
    void watch(ui::Control& control) {
        for (ControlEvents e : {ControlEvents::editingDidBegin, ControlEvents::editingChanged,
                                ControlEvents::editingDidEnd, ControlEvents::editingDidEndOnExit}) {
            control.addAction([this, e](ui::Control&) { ++counts[e]; }, e);
        }
    }
    int operator[](ControlEvents e) { return counts[e]; }
};

// Records the names (and objects) of the text-input and keyboard notifications.
class NotificationLog {
  public:
    // The null object subscribes to each name from whatever sender. The three vectors grow
    // together, so index i in names, objects and infos speaks of the same notification.
    NotificationLog() {
        for (auto name : {ui::TextInputDidBeginNotification, ui::TextInputDidEndNotification,
                          ui::KeyboardWillShowNotification, ui::KeyboardDidShowNotification,
                          ui::KeyboardWillHideNotification, ui::KeyboardDidHideNotification}) {
            core::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                  [this](const core::Notification& n) {
                                                                      names.push_back(n.name);
                                                                      objects.push_back(n.object);
                                                                      infos.push_back(n.userInfo);
                                                                  });
        }
    }
    // One call drops all six registrations, since they share this as their observer. Left in
    // place, the default center would later call a lambda whose log is gone.
    ~NotificationLog() { core::NotificationCenter::defaultCenter().removeObserver(this); }
    // All three vectors must be emptied together, or the indexes would no longer match.
    void clear() {
        names.clear();
        objects.clear();
        infos.clear();
    }

    std::vector<std::string> names;
    // Kept only to compare identities with a field's address; the pointers are not dereferenced
    // and own nothing.
    std::vector<const void*> objects;
    std::vector<core::UserInfo> infos;
};

class TextInputTest : public testsupport::UITestFixture {
  protected:
    // The base fixture is set up first, and the window must exist before the driver that is built
    // on it. The driver gets the fixture's clock, so typing with an interval moves the same time
    // that the tests read.
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>(Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // The reverse of SetUp: the driver refers to the window and goes first, and the window goes
    // before the base fixture is torn down.
    void TearDown() override {
        driver.reset();
        window.reset();
        UITestFixture::TearDown();
    }

    // The default frame covers x 10 to 210 and y 100 to 130, which is why the taps below use y =
    // 115. The window and the caller share ownership, so a test must remove the field if a later
    // pass is to start with an empty window.
    std::shared_ptr<ui::TextField> addField(Rect frame = {10, 100, 200, 30}) {
        auto field = std::make_shared<ui::TextField>(frame);
        window->addSubview(field);
        return field;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

// ---- First responder

TEST_F(TextInputTest, OneFirstResponderPerWindow) {
    // The view is put into the window before it is asked, so the refusal can only come from the
    // view itself and not from a missing window.
    auto plain = std::make_shared<ui::View>(Rect{0, 0, 10, 10});
    window->addSubview(plain);
    EXPECT_FALSE(plain->becomeFirstResponder()) << "a plain view never becomes first";

    // The opposite case: a text field would accept, but it has no window that could hold it as
    // first responder.
    auto outside = std::make_shared<ui::TextField>(Rect{0, 0, 100, 30});
    EXPECT_FALSE(outside->becomeFirstResponder()) << "a view outside any window";

    auto a = addField();
    auto b = addField({10, 200, 200, 30});
    EventCounter ea, eb;
    // Watching starts before the first becomeFirstResponder, so the counts below cover the whole
    // editing session of each field.
    ea.watch(*a);
    eb.watch(*b);
    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(a->isEditing());
    EXPECT_EQ(window->firstResponder(), a.get());
    // Asking again succeeds without a second begin: the count on the next line is still 1.
    EXPECT_TRUE(a->becomeFirstResponder()) << "again: nothing changes";
    EXPECT_EQ(ea[ControlEvents::editingDidBegin], 1);

    // No one calls resignFirstResponder on the first field. The takeover itself ends its editing,
    // with exactly one editingDidEnd.
    ASSERT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(ea[ControlEvents::editingDidEnd], 1);
    EXPECT_EQ(eb[ControlEvents::editingDidBegin], 1);
    EXPECT_EQ(window->firstResponder(), b.get());

    // Another window keeps a first responder of its own.
    auto other = std::make_shared<ui::Window>(Rect{0, 0, 320, 568});
    auto c = std::make_shared<ui::TextField>(Rect{0, 0, 100, 30});
    other->addSubview(c);
    ASSERT_TRUE(c->becomeFirstResponder());
    // The new first responder in the other window did not end editing here; the two windows do not
    // compete.
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_EQ(other->firstResponder(), c.get());

    EXPECT_TRUE(b->resignFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_EQ(eb[ControlEvents::editingDidEnd], 1);
    // The result is true although there is nothing to resign, and the end count stays at 1, so
    // callers may resign without checking first.
    EXPECT_TRUE(b->resignFirstResponder()) << "a view that is not first resigns without effect";
    EXPECT_EQ(eb[ControlEvents::editingDidEnd], 1);
}

TEST_F(TextInputTest, AViewLeavingTheWindowGivesUpFirstResponder) {
    // Directly, or with a superview that leaves.
    for (bool viaSuperview : {false, true}) {
        SCOPED_TRACE(viaSuperview ? "superview removed" : "view removed");
        // The log is made anew in each pass, so the two ways of leaving are judged separately.
        NotificationLog log;
        // The height is set before the field becomes first, since that is the moment at which the
        // keyboard is shown.
        core::Platform::setKeyboardHeight(216);
        auto container = std::make_shared<ui::View>(Rect{0, 0, 320, 100});
        window->addSubview(container);
        auto field = std::make_shared<ui::TextField>(Rect{0, 0, 100, 30});
        container->addSubview(field);
        EventCounter events;
        events.watch(*field);
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_TRUE(ui::Application::sharedApplication().isKeyboardVisible());
        // Drops the begin and show notifications, leaving only those that the removal itself
        // causes.
        log.clear();

        (viaSuperview ? container : field)->removeFromSuperview();
        // Removal has to do all that a resign does: clear the window's pointer, end editing, fire
        // the event and hide the keyboard. A window that kept the pointer would send keys to a
        // view it no longer contains.
        EXPECT_EQ(window->firstResponder(), nullptr);
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(events[ControlEvents::editingDidEnd], 1);
        EXPECT_FALSE(ui::Application::sharedApplication().isKeyboardVisible());
        // Editing ends before the keyboard starts to hide, the mirror of the order in which they
        // began.
        EXPECT_EQ(log.names,
                  (std::vector<std::string>{"TextInputDidEndNotification", "KeyboardWillHideNotification",
                                            "KeyboardDidHideNotification"}));
        // With no first responder the window reports the text as not handled, and the detached
        // field must not receive it either.
        EXPECT_FALSE(window->sendText("x"));
        EXPECT_EQ(field->text(), "");
        // In the first pass only the field has left, so the container is still in the window and
        // would stay there for the second. In the second pass it is already out.
        container->removeFromSuperview();
    }
}

TEST_F(TextInputTest, DelegateMayRefuseToBeginOrEnd) {
    struct Refusing : ui::TextFieldDelegate {
        // Both answers start as refusals and the test opens only begin, so a field that has begun
        // still refuses to end.
        bool begin = false, end = false;
        bool textFieldShouldBeginEditing(ui::TextField&) override { return begin; }
        bool textFieldShouldEndEditing(ui::TextField&) override { return end; }
    };
    auto delegate = std::make_shared<Refusing>();
    auto a = addField();
    auto b = addField({10, 200, 200, 30});
    a->setDelegate(delegate);
    EXPECT_FALSE(a->becomeFirstResponder());
    delegate->begin = true;
    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_FALSE(a->resignFirstResponder());
    // For b to become first, a would have to resign, and its delegate says no. The request fails
    // as a whole: a stays first and b gets nothing.
    EXPECT_FALSE(b->becomeFirstResponder()) << "the first responder keeps its place";
    EXPECT_TRUE(a->isFirstResponder());
    // The delegate still answers false here. A view outside the window cannot remain its first
    // responder, so removal overrides the answer, and b can then take the place.
    a->removeFromSuperview();
    EXPECT_FALSE(a->isFirstResponder()) << "leaving the window is not refused";
    EXPECT_TRUE(b->becomeFirstResponder());
}

TEST_F(TextInputTest, TextAndKeysGoToAFirstResponderThatTakesText) {
    // The return value tells whether some responder took the input; with none, both text and keys
    // report false.
    EXPECT_FALSE(window->sendText("a")) << "no first responder";
    EXPECT_FALSE(window->sendKey(Key::backspace));
    auto focusable = std::make_shared<FocusableView>(Rect{0, 0, 10, 10});
    window->addSubview(focusable);
    ASSERT_TRUE(focusable->becomeFirstResponder());
    EXPECT_FALSE(window->sendText("a")) << "a first responder that takes no text";

    auto field = addField();
    ASSERT_TRUE(field->becomeFirstResponder());
    // The literal is split because a hex escape swallows every hex digit that follows, so "\xffb"
    // would be read as a single escape. Two stray bytes go in among two letters: 4 bytes in, and 1
    // + 3 + 1 + 3 = 8 bytes stored.
    EXPECT_TRUE(window->sendText("a\xff"
                                 "b\xc0"));
    EXPECT_EQ(field->text(), "a\xef\xbf\xbd"
                             "b\xef\xbf\xbd")
        << "invalid bytes become U+FFFD";
    // One backspace takes the whole three-byte replacement character, from 8 bytes to 5, and never
    // leaves part of it behind.
    EXPECT_TRUE(window->sendKey(Key::backspace));
    EXPECT_EQ(field->text(), "a\xef\xbf\xbd"
                             "b");
}

TEST_F(TextInputTest, TapMakesTheFieldFirstAndTheDriverTypes) {
    auto field = addField();
    driver->tap({50, 115});
    ASSERT_TRUE(field->isFirstResponder());
    // Read after the tap, so that time the tap itself may take is not counted.
    const double start = clock->now().time_since_epoch().count();
    // Three characters in four bytes. The driver waits 0.25 s for each character, giving 0.75 s;
    // waiting for each byte would give 1.0 s.
    driver->typeText("l\xc3\xa9"
                     "d",
                     0.25);
    EXPECT_EQ(field->text(), "l\xc3\xa9"
                             "d");
    EXPECT_DOUBLE_EQ(clock->now().time_since_epoch().count() - start, 0.75)
        << "one interval after each character";
    // From the end, left puts the caret before "d", so the "x" lands between the accented letter
    // and "d".
    driver->pressKey(Key::left);
    driver->typeText("x");
    EXPECT_EQ(field->text(), "l\xc3\xa9"
                             "xd");
}

// ---- The keyboard

TEST_F(TextInputTest, KeyboardShowsAndHidesWithATextResponder) {
    // The shown frame sits on the bottom edge of the 568-point window: 568 - 216 = 352. With
    // height 0 it shrinks to an empty strip at y = 568, and the notifications are still expected,
    // in the same order.
    struct Case {
        double height;
        Rect shown;
    } cases[] = {{0, {0, 568, 320, 0}}, {216, {0, 352, 320, 216}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        core::Platform::setKeyboardHeight(c.height);
        NotificationLog log;
        auto a = addField();
        auto b = addField({10, 200, 200, 30});
        auto& app = ui::Application::sharedApplication();
        ASSERT_TRUE(a->becomeFirstResponder());
        // Editing begins before the keyboard is announced. Entry 0 is therefore the field's
        // notification, and entries 1 and 2 are the keyboard's, which the loop below reads.
        EXPECT_EQ(log.names,
                  (std::vector<std::string>{"TextInputDidBeginNotification", "KeyboardWillShowNotification",
                                            "KeyboardDidShowNotification"}));
        EXPECT_EQ(log.objects[0], a.get());
        // Hidden means the same size moved just below the bottom edge, not an empty rectangle, so
        // the begin and end frames describe a slide.
        const Rect hidden{0, 568, 320, c.height};
        for (int i : {1, 2}) {
            EXPECT_EQ(ui::keyboardFrameFromUserInfo(log.infos[i], ui::KeyboardFrameBeginUserInfoKey), hidden);
            EXPECT_EQ(ui::keyboardFrameFromUserInfo(log.infos[i], ui::KeyboardFrameEndUserInfoKey), c.shown);
        }
        EXPECT_TRUE(app.isKeyboardVisible());
        EXPECT_EQ(app.keyboardFrame(), c.shown);

        log.clear();
        // Between two text fields the old one ends before the new one begins, and no keyboard
        // notification may appear, or the keyboard would flicker at each change of field.
        ASSERT_TRUE(b->becomeFirstResponder());
        EXPECT_EQ(log.names,
                  (std::vector<std::string>{"TextInputDidEndNotification", "TextInputDidBeginNotification"}))
            << "the keyboard stays while another field takes over";
        EXPECT_EQ(log.objects[0], a.get());
        EXPECT_EQ(log.objects[1], b.get());

        log.clear();
        // This responder takes no text, so becoming first must hide the keyboard even though the
        // window still has a first responder.
        auto focusable = std::make_shared<FocusableView>(Rect{0, 0, 10, 10});
        window->addSubview(focusable);
        ASSERT_TRUE(focusable->becomeFirstResponder());
        EXPECT_EQ(log.names,
                  (std::vector<std::string>{"TextInputDidEndNotification", "KeyboardWillHideNotification",
                                            "KeyboardDidHideNotification"}));
        // Entry 2 is the did-hide notification; its frames run the other way, from shown to
        // hidden.
        EXPECT_EQ(ui::keyboardFrameFromUserInfo(log.infos[2], ui::KeyboardFrameBeginUserInfoKey), c.shown);
        EXPECT_EQ(ui::keyboardFrameFromUserInfo(log.infos[2], ui::KeyboardFrameEndUserInfoKey), hidden);
        EXPECT_FALSE(app.isKeyboardVisible());

        log.clear();
        // The keyboard went away when the field lost its place, so giving up focus now must not
        // hide it a second time.
        focusable->resignFirstResponder();
        EXPECT_TRUE(log.names.empty()) << "no text responder was involved";
        // The window and the application are shared by both cases, so all three views are taken
        // out before the next height is tried.
        for (auto& v : {std::shared_ptr<ui::View>(a), std::shared_ptr<ui::View>(b),
                        std::shared_ptr<ui::View>(focusable)}) {
            v->removeFromSuperview();
        }
    }
}

TEST_F(TextInputTest, KeyboardFrameReadsOnlyItsOwnForm) {
    // "bad" lacks the height in its second pair and "number" holds a double instead of a string.
    // Both must yield nullopt, just like a missing key, rather than a partly filled rectangle or
    // an exception.
    core::UserInfo info{{"good", std::string("{{0, 352.5}, {320, 216}}")},
                        {"bad", std::string("{{0, 352}, {320}}")},
                        {"number", 3.0}};
    EXPECT_EQ(ui::keyboardFrameFromUserInfo(info, "good"), (Rect{0, 352.5, 320, 216}));
    EXPECT_EQ(ui::keyboardFrameFromUserInfo(info, "bad"), std::nullopt);
    EXPECT_EQ(ui::keyboardFrameFromUserInfo(info, "number"), std::nullopt);
    EXPECT_EQ(ui::keyboardFrameFromUserInfo(info, "missing"), std::nullopt);
}

// ---- Editing

TEST(GraphemeBoundaries, StepOverWholeClusters) {
    // Byte offsets: "a" at 0, "e" at 1, the combining accent at 2 and 3, the flag's two four-byte
    // code points at 4 to 11, "b" at 12, and the end at 13. The legal stops are 0, 1, 4, 12 and
    // 13.
    const std::string text = "ae\xcc\x81"
                             "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"
                             "b"; // a, e + U+0301, a flag, b
    EXPECT_EQ(core::nextGraphemeBoundary(text, 0), 1u);
    EXPECT_EQ(core::nextGraphemeBoundary(text, 1), 4u);
    EXPECT_EQ(core::nextGraphemeBoundary(text, 4), 12u);
    EXPECT_EQ(core::nextGraphemeBoundary(text, 12), 13u);
    // At the end there is nothing to step over, so the offset is returned unchanged; offset 0
    // behaves likewise going back.
    EXPECT_EQ(core::nextGraphemeBoundary(text, 13), 13u);
    EXPECT_EQ(core::previousGraphemeBoundary(text, 12), 4u);
    // Offset 2 lies between "e" and its accent. The step goes to the start of that cluster, not to
    // the cluster before it.
    EXPECT_EQ(core::previousGraphemeBoundary(text, 2), 1u) << "from inside a cluster";
    EXPECT_EQ(core::previousGraphemeBoundary(text, 0), 0u);
    EXPECT_EQ(core::previousGraphemeBoundary(text, 99), 12u) << "an offset past the end counts as the end";
}

TEST_F(TextInputTest, EditingKeysWorkByGraphemeCluster) {
    // Within a step the text comes before the keys, so a case that types after moving the caret
    // needs a second step.
    struct Step {
        std::string type; // typed first (may be empty)
        std::vector<Key> keys;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string text;
        // Counted in bytes, not in letters. In "left over a cluster", 4 bytes are typed, left
        // moves the caret from 4 to 1, and the inserted "x" brings it to 2. In "right over a
        // cluster", home and right give 3, and "x" gives 4.
        std::size_t caret;
    } cases[] = {
        {"backspace after an accented letter", {{"T\xc3\xa9o", {Key::backspace}}}, "T\xc3\xa9", 3},
        {"a combining accent goes with its letter", {{"e\xcc\x81", {Key::backspace}}}, "", 0},
        {"a flag goes at once", {{"x\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", {Key::backspace}}}, "x", 1},
        {"home then typing", {{"bc", {Key::home}}, {"a", {}}}, "abc", 1},
        {"end after home", {{"ab", {Key::home, Key::end}}, {"c", {}}}, "abc", 3},
        {"left over a cluster", {{"ae\xcc\x81", {Key::left}}, {"x", {}}}, "axe\xcc\x81", 2},
        {"right over a cluster", {{"e\xcc\x81z", {Key::home, Key::right}}, {"x", {}}}, "e\xcc\x81xz", 4},
        {"delete forward a cluster",
         {{"ae\xcc\x81"
           "b",
           {Key::home, Key::right, Key::deleteForward}}},
         "ab",
         1},
        {"arrows stop at the ends", {{"ab", {Key::right, Key::home, Key::left, Key::left}}}, "ab", 0},
        {"backspace and delete at the ends",
         {{"ab", {Key::deleteForward, Key::home, Key::backspace}}},
         "ab",
         0},
        {"return inserts nothing", {{"ab", {Key::returnKey}}, {"\n", {}}}, "ab", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own field, so no text or caret carries over; it is removed at the end
        // because all of them use the same frame.
        auto field = addField();
        ASSERT_TRUE(field->becomeFirstResponder());
        for (const auto& step : c.steps) {
            driver->typeText(step.type);
            for (Key key : step.keys) {
                driver->pressKey(key);
            }
        }
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->caretOffset(), c.caret);
        field->removeFromSuperview();
    }
}

TEST_F(TextInputTest, EventsAndDelegateCalls) {
    struct Delegate : ui::TextFieldDelegate {
        std::vector<std::string> calls;
        bool allowChange = true, allowReturn = true;
        void textFieldDidBeginEditing(ui::TextField&) override { calls.push_back("didBegin"); }
        void textFieldDidEndEditing(ui::TextField&) override { calls.push_back("didEnd"); }
        // The range is the part of the old text to be replaced, and the string is what replaces
        // it. An insertion has length 0; a deletion has an empty string, which is why its entry
        // ends in a space.
        bool shouldChangeCharactersInRange(ui::TextField&, ui::TextRange range, std::string_view s) override {
            calls.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) +
                            " " + std::string(s));
            return allowChange;
        }
        bool textFieldShouldReturn(ui::TextField&) override {
            calls.push_back("return");
            return allowReturn;
        }
    };
    auto delegate = std::make_shared<Delegate>();
    auto field = addField();
    field->setDelegate(delegate);
    EventCounter events;
    events.watch(*field);

    field->setText("pre");
    EXPECT_EQ(events[ControlEvents::editingChanged], 0) << "setText is no edit of the user";
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->caretOffset(), 3u) << "editing begins at the end";
    // Starting from "pre" with the caret at 3, "a" goes in at 3 and "b" at 4, then backspace
    // removes the byte at 4. That leaves "prea" and makes three changes.
    driver->typeText("ab");
    driver->pressKey(Key::backspace);
    EXPECT_EQ(events[ControlEvents::editingChanged], 3);
    delegate->allowChange = false;
    // The delegate is still asked about both edits, at 4,0 for the "z" and at 3,1 for the
    // backspace, but its refusal leaves the text as it was and fires no event.
    driver->typeText("z");
    driver->pressKey(Key::backspace);
    EXPECT_EQ(field->text(), "prea") << "a refused change changes nothing";
    EXPECT_EQ(events[ControlEvents::editingChanged], 3);
    // The delegate hears of both returns, but only the allowed one fires editingDidEndOnExit,
    // hence a count of 1 against two "return" entries.
    driver->pressKey(Key::returnKey);
    delegate->allowReturn = false;
    driver->pressKey(Key::returnKey);
    EXPECT_EQ(events[ControlEvents::editingDidEndOnExit], 1);
    EXPECT_TRUE(field->isFirstResponder()) << "return alone does not end editing";
    field->resignFirstResponder();
    EXPECT_EQ(events[ControlEvents::editingDidBegin], 1);
    EXPECT_EQ(events[ControlEvents::editingDidEnd], 1);
    // The single list proves the order across callbacks. It starts with didBegin, so the earlier
    // setText did not ask the delegate either.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"didBegin", "change 3,0 a", "change 4,0 b", "change 4,1 ",
                                        "change 4,0 z", "change 3,1 ", "return", "return", "didEnd"}));
}

TEST_F(TextInputTest, ClearButtonShowsWhileEditingWithTextAndClears) {
    auto field = addField({10, 100, 200, 30});
    field->setClearButtonMode(ui::TextFieldViewMode::whileEditing);
    EventCounter events;
    events.watch(*field);
    field->setText("abc");
    EXPECT_TRUE(field->clearButton()->isHidden()) << "not while not editing";
    ASSERT_TRUE(field->becomeFirstResponder());
    // The button gets its place during layout, so its frame may be read only after this.
    field->layoutIfNeeded();
    ASSERT_FALSE(field->clearButton()->isHidden());
    const Rect button = field->clearButton()->frame();
    EXPECT_LE(field->textRectForBounds(field->bounds()).maxX(), button.minX())
        << "the text stops before the button";

    // The button's frame is in the field's coordinates while the driver taps in the window's, so
    // the centre must be converted; the field's origin at 10, 100 would otherwise make the tap
    // miss.
    driver->tap(field->convertPointToView(button.center(), nullptr));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(events[ControlEvents::editingChanged], 1) << "clearing is an edit of the user";
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->clearButton()->isHidden()) << "no button without text";
    driver->typeText("d");
    EXPECT_FALSE(field->clearButton()->isHidden());
    // The text "d" is still there, so it is the end of editing alone that hides the button.
    field->resignFirstResponder();
    EXPECT_TRUE(field->clearButton()->isHidden());
}

TEST_F(TextInputTest, CaretIsKeptInView) {
    auto field = addField({10, 100, 80, 30});
    ASSERT_TRUE(field->becomeFirstResponder());
    // Taken once, because the bounds do not change during the test; only the scroll offset and the
    // caret move.
    const Rect textRect = field->textRectForBounds(field->bounds());
    // The caret has a width of its own and may sit on an edge, so one point of tolerance is
    // allowed on each side.
    auto caretInside = [&] {
        const Rect caret = field->caretRect();
        return caret.minX() >= textRect.minX() - 1 && caret.maxX() <= textRect.maxX() + 1;
    };
    driver->typeText("a long text that does not fit");
    EXPECT_GT(field->textScrollOffset(), 0);
    EXPECT_TRUE(caretInside()) << field->caretRect();
    driver->pressKey(Key::home);
    EXPECT_EQ(field->textScrollOffset(), 0);
    EXPECT_TRUE(caretInside());
    // Checked after every key, since a caret that leaves the view and comes back later would pass
    // a single check at the end.
    for (int i = 0; i < 12; ++i) {
        driver->pressKey(Key::right);
        EXPECT_TRUE(caretInside()) << i;
    }
    driver->pressKey(Key::end);
    EXPECT_TRUE(caretInside());
    const double atEnd = field->textScrollOffset();
    // Eight backspaces cut the 29 characters to 21. The offset must shrink along with the text, or
    // the field would keep showing blank space after its end.
    for (int i = 0; i < 8; ++i) {
        driver->pressKey(Key::backspace);
        EXPECT_TRUE(caretInside()) << i;
    }
    EXPECT_LT(field->textScrollOffset(), atEnd) << "a shorter text scrolls back";
    field->resignFirstResponder();
    EXPECT_EQ(field->textScrollOffset(), 0) << "a field not editing shows its start";
}

TEST_F(TextInputTest, TapWhileEditingPutsTheCaretWhereItFalls) {
    auto field = addField({10, 100, 200, 30});
    // Six bytes with caret stops at 0, 1, 4, 5 and 6; offsets 2 and 3 lie inside the accented
    // letter.
    field->setText("ae\xcc\x81"
                   "bc");
    driver->tap({12, 115});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->caretOffset(), 6u) << "the first tap begins editing at the end";
    // The field is now editing, so the same kind of tap places the caret: x = 11 is one point
    // inside the left edge and gives the start.
    driver->tap({11, 115});
    EXPECT_EQ(field->caretOffset(), 0u);
    driver->tap({200, 115});
    EXPECT_EQ(field->caretOffset(), 6u) << "right of the text: the end";
    // Just right of "a": between it and the accented letter, never inside that cluster.
    for (double dx = 8; dx < 20; dx += 1) {
        // Sweeps the field's x from 8 to 19 in one-point steps. Where the letters fall depends on
        // the font, so the check asks only for a legal stop and not for a particular one.
        driver->tap({10 + dx, 115});
        const std::size_t caret = field->caretOffset();
        EXPECT_TRUE(caret == 0 || caret == 1 || caret == 4 || caret == 5 || caret == 6)
            << dx << " gives " << caret;
    }
}

TEST_F(TextInputTest, SettingsAreKept) {
    auto field = addField();
    EXPECT_EQ(field->autocapitalizationType(), ui::TextAutocapitalizationType::sentences);
    EXPECT_EQ(field->autocorrectionType(), ui::TextAutocorrectionType::defaultType);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::none);
    field->setAutocorrectionType(ui::TextAutocorrectionType::no);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Neither setting may alter what was typed: the lowercase "a" at the start stays as it is.
    driver->typeText("abc def");
    EXPECT_EQ(field->text(), "abc def") << "text is taken as typed";
    // Pins the numeric values of the two enumerators, so that reordering either enum is noticed.
    EXPECT_EQ(static_cast<int>(field->autocapitalizationType()), 0);
    EXPECT_EQ(static_cast<int>(field->autocorrectionType()), 1);
}

} // namespace
