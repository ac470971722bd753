/*
 * Builds and lays out one table row: a content view with image and labels, backgrounds behind it,
 * and an accessory, delete control, "Delete" button and separator in front. Setters record state
 * and pass it to shared steps: updateSelectionLook turns selection and highlight into a
 * background, orderSubviews keeps the stacking, and layoutSubviews divides the width. While
 * editing, deletion takes two taps: the round control toggles the button through
 * showDeleteConfirmation, and the button hands the cell to its table's commitDeletion. Those taps
 * reach the cell through weak pointers, so they work for a cell owned by a shared_ptr.
 */
#include "ui/TableViewCell.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/Control.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

const Color kDeleteRed = Color::rgb(255, 59, 48);

// The accessory drawn at the right edge: a chevron (disclosure indicator) or a check mark.
class AccessoryView : public View {
  public:
    explicit AccessoryView(TableViewCellAccessoryType type) : type_(type) {
        // Purely decorative: a touch on the accessory must count as a touch on the row.
        setUserInteractionEnabled(false);
    }
    // Stores the type without asking for a redraw; setAccessoryType has already done that.
    void setType(TableViewCellAccessoryType type) { type_ = type; }

    // Both shapes are placed from the right edge, so a change of width leaves them 15 points from
    // it. Any type other than checkmark draws the chevron. With maxX 40 the check mark starts at
    // 40 - 15 - 14 = 11 and ends at 25.
    void drawRect(GraphicsContext& ctx, const Rect&) override {
        cairo_t* cr = ctx.cairo();
        const Rect b = bounds();
        const double midY = b.midY();
        cairo_save(cr);
        // Square caps lengthen each open end by half the line width, here 1 point. The save and
        // restore around the drawing keep cap, width and colour from reaching later drawing in the
        // same context.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        if (type_ == TableViewCellAccessoryType::checkmark) {
            const double x = b.maxX() - kMarginRight - 14;
            cairo_set_source_rgb(cr, 0, 122 / 255.0, 1);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x, midY);
            cairo_line_to(cr, x + 5, midY + 5);
            cairo_line_to(cr, x + 14, midY - 6);
        } else {
            const double x = b.maxX() - kMarginRight - 8;
            cairo_set_source_rgb(cr, 199 / 255.0, 199 / 255.0, 204 / 255.0);
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x + 1, midY - 5.5);
            cairo_line_to(cr, x + 6.5, midY);
            cairo_line_to(cr, x + 1, midY + 5.5);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }

  private:
    static constexpr double kMarginRight = 15;
    TableViewCellAccessoryType type_;
};

// The round red control at the left of an editable row while the table edits.
class DeleteControl : public Control {
  public:
    DeleteControl() { setBackgroundColor(Color::clearColor()); }
    void drawRect(GraphicsContext& ctx, const Rect&) override {
        cairo_t* cr = ctx.cairo();
        const Rect b = bounds();
        // The circle is fixed to the left edge, not centred: its centre is at 8 + 11 = 19, so it
        // covers x from 8 to 30 whatever the control's width.
        const double cx = 8 + kRadius, cy = b.midY();
        cairo_save(cr);
        cairo_arc(cr, cx, cy, kRadius, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, kDeleteRed.red(), kDeleteRed.green(), kDeleteRed.blue(), 1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // showDeleteConfirmation sets the selected state, so the bar shows whether the button is
        // out. Both bars are 12 by 2 points around the same centre.
        if (isSelected()) {
            cairo_rectangle(cr, cx - 1, cy - 6, 2, 12); // turned upright while the button shows
        } else {
            cairo_rectangle(cr, cx - 6, cy - 1, 12, 2);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }

  private:
    static constexpr double kRadius = 11;
};

// The "Delete" button of a row whose deletion waits for confirmation.
class DeleteButton : public Control {
  public:
    DeleteButton() : label_(std::make_shared<Label>()) {
        setBackgroundColor(kDeleteRed);
        label_->setText("Delete");
        label_->setTextColor(Color::whiteColor());
        label_->setFont(Font::systemFontOfSize(18));
        label_->setTextAlignment(TextAlignment::center);
        // Transparent, so that the button's own red, including its darker pressed shade, shows
        // behind the text.
        label_->setBackgroundColor(Color::clearColor());
        addSubview(label_);
    }
    void layoutSubviews() override { label_->setFrame(bounds()); }
    // The base class must still record the state; the override adds the darker red for as long as
    // the finger presses.
    void setHighlighted(bool highlighted) override {
        Control::setHighlighted(highlighted);
        setBackgroundColor(highlighted ? Color::rgb(200, 40, 32) : kDeleteRed);
    }

  private:
    std::shared_ptr<Label> label_;
};

// White highlighted text belongs to the older look, where a blue selected background would make
// dark text hard to read. The newer look selects in light grey, so its labels get no highlighted
// colour.
std::shared_ptr<Label> makeLabel(const Font& font, const Color& color) {
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clearColor());
    if (!core::Platform::isIOS7OrLater()) {
        label->setHighlightedTextColor(Color::whiteColor());
    }
    return label;
}

// One device pixel in points: 0.5 at scale 2, a third at scale 3. A scale below 1, zero included,
// counts as 1, which also rules out a division by zero.
double pixel() { return 1.0 / std::max(1.0, Screen::mainScreen().scale()); }

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<View>()),
      imageView_(std::make_shared<ImageView>()) {
    const bool modern = core::Platform::isIOS7OrLater();
    setBackgroundColor(Color::whiteColor());
    setClipsToBounds(false);
    contentView_->setBackgroundColor(Color::clearColor());
    addSubview(contentView_);
    // A detail label is made for the subtitle style alone. In other styles detailTextLabel_ stays
    // null and must be tested before use, while textLabel_ exists in each style and is used
    // without a test.
    if (style == TableViewCellStyle::subtitle) {
        textLabel_ = makeLabel(modern ? Font::systemFontOfSize(18) : Font::boldSystemFontOfSize(18),
                               Color::blackColor());
        detailTextLabel_ = makeLabel(modern ? Font::systemFontOfSize(12) : Font::systemFontOfSize(14),
                                     modern ? Color::blackColor() : Color::white(0.5));
    } else {
        textLabel_ = makeLabel(modern ? Font::systemFontOfSize(18) : Font::boldSystemFontOfSize(20),
                               Color::blackColor());
    }
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    if (detailTextLabel_) {
        contentView_->addSubview(detailTextLabel_);
    }
    selectionStyle_ = modern ? TableViewCellSelectionStyle::defaultStyle : TableViewCellSelectionStyle::blue;
}

TableViewCell::~TableViewCell() = default;

// Looks at the direct superview only, so it gives nullptr for a cell that is in no table or is
// nested in another view.
TableView* TableViewCell::tableView() const { return dynamic_cast<TableView*>(superview()); }

// Null takes the background away. A set background view is a subview for as long as it is held,
// which orderSubviews relies on when it sends it to the back.
void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    Display::setNeedsDisplay();
    if (backgroundView_) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        insertSubview(backgroundView_, 0);
        orderSubviews();
    }
    setNeedsLayout();
}

// Made on first need, so a cell that is never lit has no such view. Blue takes both the blue style
// and the older look; other combinations get grey.
const std::shared_ptr<View>& TableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = std::make_shared<View>();
        selectedBackgroundView_->setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyle::blue &&
                                                            !core::Platform::isIOS7OrLater()
                                                        ? Color::rgb(5, 140, 245)
                                                        : Color::rgb(217, 217, 217));
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    Display::setNeedsDisplay();
    // Only a view on display has to be swapped on screen; otherwise the new one waits for the next
    // selection. If null replaces a displayed view while the cell is lit, updateSelectionLook
    // makes the default one again.
    const bool shown = selectedBackgroundView_ && selectedBackgroundView_->superview() == this;
    if (shown) {
        selectedBackgroundView_->removeFromSuperview();
    }
    selectedBackgroundView_ = std::move(view);
    if (shown) {
        updateSelectionLook(false);
    }
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    Display::setNeedsDisplay();
    selectionStyle_ = style;
    // Needed for a cell that is already lit: changing to the none style takes its background away
    // at once.
    updateSelectionLook(false);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    Display::setNeedsDisplay();
    accessoryType_ = type;
    if (type == TableViewCellAccessoryType::none) {
        // The view is dropped rather than hidden, because layoutSubviews takes the mere existence
        // of accessoryView_ as the reason to reserve width for it.
        if (accessoryView_) {
            accessoryView_->removeFromSuperview();
            accessoryView_.reset();
        }
    } else if (!accessoryView_) {
        accessoryView_ = std::make_shared<AccessoryView>(type);
        addSubview(accessoryView_);
        orderSubviews();
    } else {
        // The cast is unchecked, so accessoryView_ must hold nothing but an AccessoryView.
        static_cast<AccessoryView&>(*accessoryView_).setType(type);
    }
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool animated) {
    Display::setNeedsDisplay();
    selected_ = selected;
    updateSelectionLook(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    Display::setNeedsDisplay();
    highlighted_ = highlighted;
    updateSelectionLook(animated);
}

// Selection and highlight share one look: a selected cell whose highlight ends stays lit, since
// true || false is still true. The labels switch at once; only the background can fade, and only
// on the way out.
void TableViewCell::updateSelectionLook(bool animated) {
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::none;
    textLabel_->setHighlighted(on);
    if (detailTextLabel_) {
        detailTextLabel_->setHighlighted(on);
    }
    if (on) {
        const auto& view = selectedBackgroundView();
        // A fade that was under way may have left the view partly transparent, still attached to
        // the cell.
        view->setAlpha(1);
        if (view->superview() != this) {
            view->setFrame(bounds());
            insertSubview(view, 0);
            orderSubviews();
        }
        return;
    }
    // Nothing is on display, so there is nothing to remove or fade.
    if (!selectedBackgroundView_ || selectedBackgroundView_->superview() != this) {
        return;
    }
    if (!animated) {
        selectedBackgroundView_->removeFromSuperview();
        return;
    }
    // The view is held weakly, so a fade does not keep a replaced background alive.
    std::weak_ptr<View> weakView = selectedBackgroundView_;
    animateWithDuration(
        kDeselectFadeDuration, [weakView] { weakView.lock()->setAlpha(0); },
        [weakView](bool finished) {
            auto view = weakView.lock();
            // A fade that did not finish leaves the view in place, because the cell may have been
            // lit again meanwhile.
            if (!finished || !view) {
                return;
            }
            view->removeFromSuperview();
            // Made opaque again after it has left the cell, so it is ready for reuse without
            // flashing up.
            view->setAlpha(1);
        });
}

void TableViewCell::setEditing(bool editing, bool animated) {
    Display::setNeedsDisplay();
    if (editing == editing_) {
        return;
    }
    editing_ = editing;
    // An open "Delete" button does not outlast editing. editing_ is already updated here, because
    // closing the button lays the cell out from it.
    if (!editing) {
        showDeleteConfirmation(false);
    }
    const bool showsControl = editing && editingStyle_ == TableViewCellEditingStyle::deleteStyle;
    // A control left over from an unfinished change out of editing is used again instead of being
    // doubled.
    if (showsControl && !editingControl_) {
        addEditingControl(animated);
    }
    // These changes run inside the animation or directly. Layout is called here rather than
    // requested, so that the content's shift to or from the indent belongs to the same animation.
    auto change = [this, showsControl] {
        if (editingControl_) {
            editingControl_->setAlpha(showsControl ? 1 : 0);
        }
        if (accessoryView_) {
            accessoryView_->setAlpha(editing_ ? 0 : 1);
        }
        layoutSubviews();
    };
    // Removal waits for the end so the control can fade out. editing_ is read afresh then: if
    // editing came back on meanwhile, the control stays. The weak pointer covers a cell destroyed
    // before the end.
    auto done = [weak = weak_from_this()](bool) {
        auto self = std::static_pointer_cast<TableViewCell>(weak.lock());
        if (self && !self->editing_ && self->editingControl_) {
            self->editingControl_->removeFromSuperview();
            self->editingControl_.reset();
        }
    };
    if (animated) {
        animateWithDuration(kEditingDuration, change, done);
    } else {
        change();
        done(true);
    }
}

void TableViewCell::addEditingControl(bool animated) {
    auto control = std::make_shared<DeleteControl>();
    // The cell owns the control and the control owns this action, so a strong pointer would form a
    // cycle and neither would be freed.
    std::weak_ptr<View> weak = weak_from_this();
    control->addAction(
        [weak](Control&) {
            if (auto self = std::static_pointer_cast<TableViewCell>(weak.lock())) {
                self->showDeleteConfirmation(!self->showingDeleteConfirmation());
            }
        },
        ControlEvents::touchUpInside);
    control->setFrame({0, 0, kEditingIndent, bounds().height()});
    // Starts invisible when animated, giving the fade in setEditing something to fade from.
    control->setAlpha(animated ? 0 : 1);
    editingControl_ = control;
    addSubview(control);
    orderSubviews();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style) {
    Display::setNeedsDisplay();
    if (style == editingStyle_) {
        return;
    }
    editingStyle_ = style;
    // Outside editing the style is just stored; setEditing reads it when editing starts.
    if (!editing_) {
        return;
    }
    const bool showsControl = style == TableViewCellEditingStyle::deleteStyle;
    if (showsControl && !editingControl_) {
        addEditingControl(false);
    } else if (!showsControl && editingControl_) {
        // Must come before the control goes: the control is what toggles the button, so the button
        // would otherwise stay without it.
        showDeleteConfirmation(false);
        editingControl_->removeFromSuperview();
        editingControl_.reset();
    }
    layoutSubviews();
}

// Creates or destroys the button, whose presence makes layoutSubviews narrow the content. It works
// without an editing control too, as a swipe can open the button on a row outside editing.
void TableViewCell::showDeleteConfirmation(bool shown) {
    if (shown == showingDeleteConfirmation()) {
        return;
    }
    if (editingControl_) {
        editingControl_->setSelected(shown);
    }
    if (shown) {
        auto button = std::make_shared<DeleteButton>();
        std::weak_ptr<View> weak = weak_from_this();
        button->addAction(
            [weak](Control&) {
                if (auto self = std::static_pointer_cast<TableViewCell>(weak.lock())) {
                    self->deleteButtonTapped();
                }
            },
            ControlEvents::touchUpInside);
        deleteButton_ = button;
        addSubview(button);
        orderSubviews();
    } else {
        deleteButton_->removeFromSuperview();
        deleteButton_.reset();
    }
    layoutSubviews();
}

void TableViewCell::deleteButtonTapped() {
    // Holds the cell for the whole call, since the deletion may make the table let go of it while
    // its own method is still running.
    auto keep = weak_from_this().lock();
    if (TableView* table = tableView()) {
        table->commitDeletion(*this);
    }
}

// The separator view is hidden, not removed, for the none style, and shown again later. A hidden
// separator gets no height in layoutSubviews, so the content takes the full row.
void TableViewCell::setSeparator(TableViewCellSeparatorStyle style, const Color& color, double leftInset) {
    Display::setNeedsDisplay();
    if (style == TableViewCellSeparatorStyle::none) {
        if (separatorView_) {
            separatorView_->setHidden(true);
        }
    } else {
        if (!separatorView_) {
            separatorView_ = std::make_shared<View>();
            separatorView_->setUserInteractionEnabled(false);
            addSubview(separatorView_);
        }
        separatorView_->setHidden(false);
        separatorView_->setBackgroundColor(color);
    }
    separatorInset_ = leftInset;
    layoutSubviews();
}

// Clears both flags directly and updates the look once, without animation, so the next row does
// not start lit or with an open button. Text, image, accessory and editing state stay as they
// were.
void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateSelectionLook(false);
    showDeleteConfirmation(false);
}

// From back to front: background, selected background, content, accessory, editing control,
// "Delete" button, separator. The order of calls matters: the view sent back last ends up
// hindmost, and the one brought forward last ends up frontmost.
void TableViewCell::orderSubviews() {
    // The selected background can be held without being a subview, so its superview is checked
    // first.
    if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) {
        sendSubviewToBack(selectedBackgroundView_.get());
    }
    if (backgroundView_) {
        sendSubviewToBack(backgroundView_.get());
    }
    for (const View* view : std::initializer_list<const View*>{accessoryView_.get(), editingControl_.get(),
                                                               deleteButton_.get(), separatorView_.get()}) {
        if (view != nullptr) {
            bringSubviewToFront(view);
        }
    }
}

void TableViewCell::layoutSubviews() {
    const Rect b = bounds();
    // A visible separator takes one device pixel from the row's height: a 44-point row at scale 2
    // leaves h = 43.5, with the line at y 43.5 and 0.5 high.
    const double line = separatorView_ && !separatorView_->isHidden() ? pixel() : 0;
    const double h = std::max(0.0, b.height() - line);
    if (backgroundView_) {
        backgroundView_->setFrame(b);
    }
    if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) {
        selectedBackgroundView_->setFrame({0, 0, b.width(), h});
    }
    const bool indented = editing_ && editingStyle_ != TableViewCellEditingStyle::none;
    const double left = indented ? kEditingIndent : 0;
    double right = b.width();
    // The button replaces the accessory in the width sum; the two are not subtracted together. The
    // accessory keeps its frame beneath the button, and while editing without a button the content
    // takes over its width.
    if (deleteButton_) {
        deleteButton_->setFrame({b.width() - kDeleteButtonWidth, 0, kDeleteButtonWidth, h});
        right -= kDeleteButtonWidth;
    } else if (accessoryView_ && !editing_) {
        right -= kAccessoryWidth;
    }
    if (accessoryView_) {
        accessoryView_->setFrame({b.width() - kAccessoryWidth, 0, kAccessoryWidth, h});
    }
    if (editingControl_) {
        editingControl_->setFrame({0, 0, kEditingIndent, h});
    }
    contentView_->setFrame({left, 0, std::max(0.0, right - left), h});
    if (separatorView_) {
        // The inset shortens the line from the left only: width 320 with inset 15 gives x 15 and
        // width 305. An inset wider than the cell gives width 0.
        separatorView_->setFrame({separatorInset_, h, std::max(0.0, b.width() - separatorInset_), line});
    }
    // Comes last because the labels are measured against the content view's new bounds.
    layoutLabels(contentView_->bounds());
}

void TableViewCell::layoutLabels(const Rect& c) {
    double x = kMargin;
    if (const auto& image = imageView_->image()) {
        Size s = image->size();
        // An image that is too tall shrinks in proportion, and a small one is never enlarged: 100
        // by 88 in a height of 44 becomes 50 by 44. A wide image is not limited here; it leaves
        // less width for the text, down to 0.
        if (s.height > c.height() && s.height > 0) {
            s = {s.width * c.height() / s.height, c.height()};
        }
        imageView_->setFrame({kMargin, R((c.height() - s.height) / 2), s.width, s.height});
        x = kMargin + s.width + kMargin;
    } else {
        imageView_->setFrame({0, 0, 0, 0});
    }
    const double w = std::max(0.0, c.width() - x - kMargin);
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) {
        const double th = std::ceil(textLabel_->font().lineHeight());
        const double dh = std::ceil(detailTextLabel_->font().lineHeight());
        // Centres the two lines as one block: heights 22 and 15 in 43.5 leave (43.5 - 37) / 2 =
        // 3.25 above, before rounding. If the lines are taller than the content, top is negative
        // and they overflow at both ends.
        const double top = R((c.height() - th - dh) / 2);
        textLabel_->setFrame({x, top, w, th});
        detailTextLabel_->setFrame({x, top + th, w, dh});
    } else {
        // Without detail text the title gets the full height, and an empty detail label is
        // collapsed to height 0 at the bottom edge so no earlier frame remains.
        textLabel_->setFrame({x, 0, w, c.height()});
        if (detailTextLabel_) {
            detailTextLabel_->setFrame({x, c.height(), w, 0});
        }
    }
}

} // namespace ui
