/*
 * Measures and draws one bar button and passes its tap on to the item it holds. sizeThatFits and
 * drawRect take the same cases in the same order (action icon, image, title) with the same
 * allowances, so a change to one needs the matching change in the other. An item button keeps its
 * content in item_; a back button has no item and relies on back_ and backTitle_, hence the null
 * tests throughout.
 */
#include "ui/BarButton.h"

#include "core/Platform.h"
#include "ui/BarButtonItem.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/TextLayout.h"

#include <algorithm>

namespace ui {

namespace {

bool modern() { return core::Platform::isIOS7OrLater(); }

constexpr double kHighlightedAlpha = 0.3;
constexpr double kDisabledAlpha = 0.35;
// The action item's icon: a tray with an arrow out of it.
constexpr Size kActionIconSize{20, 26};
// The back button's chevron and the space after it.
constexpr double kChevronWidth = 12;
constexpr double kChevronGap = 6;
constexpr double kPlateRadius = 5;
constexpr double kPlateHeight = 30;

} // namespace

BarButton::BarButton() : Control(Rect{}) {}

BarButton::BarButton(std::shared_ptr<BarButtonItem> item) : Control(Rect{}), item_(std::move(item)) {
    // The action reaches the button through sender and captures nothing, so the button holds no
    // reference to itself.
    addAction(
        [](Control& sender) {
            auto& button = static_cast<BarButton&>(sender);
            // The local copy keeps the item alive while its action runs, even if that action lets
            // the button go.
            if (auto item = button.item_) {
                item->sendAction();
            }
        },
        ControlEvents::touchUpInside);
    if (item_) {
        // Copied once, at construction; drawing afterwards goes by the control's own enabled
        // state, not the item's.
        setEnabled(item_->isEnabled());
    }
}

std::shared_ptr<BarButton> BarButton::backButton(std::string title) {
    // The default constructor is private, which rules out std::make_shared here.
    auto button = std::shared_ptr<BarButton>(new BarButton());
    button->back_ = true;
    button->backTitle_ = std::move(title);
    return button;
}

const std::string& BarButton::title() const { return back_ || !item_ ? backTitle_ : item_->title(); }

Font BarButton::titleFont() const {
    const bool bold = item_ && item_->style() == BarButtonItemStyle::done;
    if (!modern()) {
        return Font::boldSystemFontOfSize(12);
    }
    return bold ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17);
}

bool BarButton::hasPlate() const {
    return !modern() &&
           (back_ || (item_ && !item_->isSpace() && item_->style() != BarButtonItemStyle::plain));
}

// The proposed size is ignored. A bordered title 40 wide before iOS 7 gives 40 + 12 for the plate
// + 12 padding = 64; a back title 40 wide from iOS 7 on gives 40 + 18 for the chevron + 12 = 70.
Size BarButton::sizeThatFits(Size) const {
    double width = 0;
    if (item_ && item_->systemItem() == BarButtonSystemItem::action) {
        width = kActionIconSize.width;
    } else if (item_ && item_->image()) {
        width = item_->image()->size().width;
    } else {
        width = sizeWithFont(title(), titleFont()).width;
    }
    if (back_ && modern()) {
        width += kChevronWidth + kChevronGap;
    }
    if (hasPlate()) {
        width += 12;
    }
    // A positive item width replaces the whole sum, plate allowance included; only the outer
    // padding is still added.
    if (item_ && item_->width() > 0) {
        width = item_->width();
    }
    return {width + 2 * kPadding, 44};
}

// On a plate, white replaces even the item's own tint. Disabled is tested before highlighted, so
// the two fades never multiply; each scales the alpha the colour already has, for example 0.5 to
// 0.175 when disabled.
Color BarButton::contentColor() const {
    Color color = item_ && item_->tintColor() ? *item_->tintColor() : tint_;
    if (hasPlate()) {
        color = Color::whiteColor();
    }
    if (!isEnabled()) {
        return color.withAlpha(color.alpha() * kDisabledAlpha);
    }
    if (isHighlighted()) {
        return color.withAlpha(color.alpha() * kHighlightedAlpha);
    }
    return color;
}

void BarButton::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    Rect content{b.x() + kPadding, b.y(), b.width() - 2 * kPadding, b.height()};
    const Color color = contentColor();
    if (hasPlate()) {
        const Rect plate{content.x(), b.midY() - kPlateHeight / 2, content.width(), kPlateHeight};
        Color fill = item_ && item_->style() == BarButtonItemStyle::done ? Color::rgb(40, 100, 210) : plate_;
        if (isHighlighted()) {
            fill = fill.interpolate(Color::blackColor(), 0.3);
        }
        ctx.fillRect(plate, fill, kPlateRadius);
        ctx.strokeInside(plate, 1, Color::white(0, 0.3), kPlateRadius);
        // Takes back the 12 points sizeThatFits added: a 64 wide button has a 52 wide plate and 40
        // left for its title.
        content = content.insetBy(6, 0);
    }
    if (back_ && modern()) {
        drawChevron(ctx, content.x(), color);
        content = {content.x() + kChevronWidth + kChevronGap, content.y(),
                   content.width() - kChevronWidth - kChevronGap, content.height()};
    }
    if (item_ && item_->systemItem() == BarButtonSystemItem::action) {
        drawActionIcon(ctx,
                       {content.midX() - kActionIconSize.width / 2,
                        content.midY() - kActionIconSize.height / 2, kActionIconSize.width,
                        kActionIconSize.height},
                       color);
        return;
    }
    if (item_ && item_->image()) {
        const Image& image = *item_->image();
        const Size size = image.size();
        ctx.fillImageMask(
            image,
            {content.midX() - size.width / 2, content.midY() - size.height / 2, size.width, size.height},
            color);
        return;
    }
    if (title().empty()) {
        return;
    }
    TextLayout::Options options;
    options.width = content.width();
    // An item's fixed width can be narrower than its title, which is then cut at the end on its
    // one line.
    options.lineBreakMode = LineBreakMode::truncateTail;
    options.numberOfLines = 1;
    TextLayout layout(title(), titleFont(), options);
    layout.draw(ctx, {content.x(), content.midY() - layout.size().height / 2}, color);
}

void BarButton::drawActionIcon(GraphicsContext& ctx, const Rect& box, const Color& color) const {
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double top = box.y() + 9;
    // The tray, open at the top around the arrow.
    cairo_move_to(cr, box.x() + 6, top);
    cairo_line_to(cr, box.x() + 1, top);
    cairo_line_to(cr, box.x() + 1, box.maxY() - 1);
    cairo_line_to(cr, box.maxX() - 1, box.maxY() - 1);
    cairo_line_to(cr, box.maxX() - 1, top);
    cairo_line_to(cr, box.maxX() - 6, top);
    // The arrow.
    cairo_move_to(cr, box.midX(), box.y() + 1);
    cairo_line_to(cr, box.midX(), box.y() + 17);
    cairo_move_to(cr, box.midX() - 5, box.y() + 6);
    cairo_line_to(cr, box.midX(), box.y() + 1);
    cairo_line_to(cr, box.midX() + 5, box.y() + 6);
    // One stroke paints tray and arrow together, so a translucent colour does not darken where
    // lines meet.
    cairo_stroke(cr);
    cairo_restore(cr);
}

void BarButton::drawChevron(GraphicsContext& ctx, double x, const Color& color) const {
    cairo_t* cr = ctx.cairo();
    const double mid = bounds().midY();
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // With its 3 point line the chevron spans x + 0.5 to x + 11.5, inside kChevronWidth.
    cairo_move_to(cr, x + kChevronWidth - 2, mid - 10);
    cairo_line_to(cr, x + 2, mid);
    cairo_line_to(cr, x + kChevronWidth - 2, mid + 10);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace ui
