/*
 * Builds a title and a duration label into the content view and switches them, together with the
 * background pattern, between a normal and a pushed look. Selection, highlighting and reuse all go
 * through showPushedLook, which keeps no state, so the latest call decides what is seen. The
 * constructor makes both labels, and the other methods use them without a null check.
 */
#include "screens/ORVTrackCell.h"

#include "ui/Image.h"

namespace {

struct Patterns {
    ui::Color normal;
    ui::Color pushed;
};

// Made from the two images the first time a cell asks, then kept for the process.
const Patterns& patterns() {
    // A static inside the function puts off loading the images until a cell or a pattern getter
    // needs them, and not during static initialisation before main.
    static const Patterns shared{
        ui::Color::patternImage(ui::Image::imageNamed("track-cell-background.png")),
        ui::Color::patternImage(ui::Image::imageNamed("track-cell-background-pushed.png")),
    };
    return shared;
}

// The title's colour until the first call of showPushedLook, which uses kTextColor for the normal
// look.
const ui::Color kTextColorAsCreated = ui::Color::rgb(50, 50, 50);
const ui::Color kTextColor = ui::Color::rgb(90, 90, 90);
const ui::Color kPushedShadowColor = ui::Color::rgb(0, 0, 0, 0.3);

// The font has to exist on the system: value() throws when the lookup gives nothing.
ui::Font labelFont() { return ui::Font::fontWithName("HelveticaNeue-Bold", ORVTrackCell::kFontSize).value(); }

} // namespace

std::shared_ptr<ORVTrackCell> ORVTrackCell::create(ui::TableViewCellStyle style,
                                                   std::string reuseIdentifier) {
    // Key is private, so outside callers cannot name it and must come through create(), while
    // make_shared can still reach the public constructor. Its explicit constructor also keeps a
    // bare {} from standing in for it.
    return std::make_shared<ORVTrackCell>(Key{}, style, std::move(reuseIdentifier));
}

ORVTrackCell::ORVTrackCell(Key, ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    const Patterns& shared = patterns();
    const ui::Rect content = contentView()->bounds();

    titleLabel_ = std::make_shared<ui::Label>(content);
    durationLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, content.height()});
    // A sample time gives the label a first size; layoutSubviews measures the real text later.
    durationLabel_->setText("88:88");
    durationLabel_->sizeToFit();
    titleLabel_->setAutoresizingMask(ui::AutoresizingMask::flexibleWidth);

    titleLabel_->setFont(labelFont());
    durationLabel_->setFont(labelFont());
    titleLabel_->setShadowColor(ui::Color::rgb(255, 255, 255, 0.5));
    titleLabel_->setShadowOffset({0, -1});
    titleLabel_->setTextColor(kTextColorAsCreated);
    durationLabel_->setShadowColor(ui::Color::whiteColor());
    durationLabel_->setShadowOffset({0, -1});
    durationLabel_->setTextColor(kTextColor);

    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    durationLabel_->setBackgroundColor(ui::Color::clearColor());
    contentView()->addSubview(titleLabel_);
    contentView()->addSubview(durationLabel_);

    contentView()->setBackgroundColor(shared.normal);
    setBackgroundColor(shared.normal);
    setSelectionStyle(ui::TableViewCellSelectionStyle::none);
}

ORVTrackCell::~ORVTrackCell() = default;

const ui::Color& ORVTrackCell::normalPattern() { return patterns().normal; }

const ui::Color& ORVTrackCell::pushedPattern() { return patterns().pushed; }

void ORVTrackCell::setEditing(bool editing, bool animated) {
    ui::TableViewCell::setEditing(editing, animated);
    // Held weakly so that the animation block does not keep the label alive after its cell.
    std::weak_ptr<ui::Label> duration = durationLabel_;
    animateWithDuration(kDurationFadeDuration, [duration, editing] {
        if (auto label = duration.lock()) {
            label->setAlpha(editing ? 0 : 1);
        }
    });
}

void ORVTrackCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    showPushedLook(selected);
}

void ORVTrackCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    showPushedLook(highlighted);
}

void ORVTrackCell::prepareForReuse() {
    // Read before the base's call, which may clear both flags and so hide that the pushed look is
    // still showing.
    const bool pushed = isSelected() || isHighlighted();
    ui::TableViewCell::prepareForReuse();
    if (pushed) {
        showPushedLook(false);
    }
}

void ORVTrackCell::showPushedLook(bool pushed) {
    const ui::Color text = pushed ? ui::Color::whiteColor() : kTextColor;
    const ui::Color shadow = pushed ? kPushedShadowColor : ui::Color::whiteColor();
    for (const auto& label : {titleLabel_, durationLabel_}) {
        label->setTextColor(text);
        label->setShadowColor(shadow);
    }
    // Only the content view changes; the cell's own background stays on the normal pattern.
    contentView()->setBackgroundColor(pushed ? patterns().pushed : patterns().normal);
}

void ORVTrackCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    setBackgroundColor(patterns().normal);
    // The duration is measured first because the title gets what is left. In a content view 320
    // wide with a duration of 35, the title runs from 5 to 275 and the duration from 280 to 315.
    // While editing, the title keeps its width of 270 and runs from 10 to 280.
    durationLabel_->sizeToFit();
    const ui::Rect c = contentView()->bounds();
    const ui::Size d = durationLabel_->frame().size;
    titleLabel_->setFrame({c.x() + (isEditing() ? 10 : 5), c.y(), c.width() - d.width - 15, c.height()});
    durationLabel_->setFrame({c.width() - d.width - 5, c.y(), d.width, c.height()});
}
