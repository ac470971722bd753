#include "shell/LMMenuCell.h"

#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace {

// The width of the icon column and the text's place beside it or without it.
constexpr double kIconColumnWidth = 50;
constexpr double kTextWidth = 200;
constexpr double kPlainTextX = 10;
// The text's height: the row less its bottom rule.
constexpr double kTextHeight = 43;

} // namespace

LMMenuCell::LMMenuCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    setClipsToBounds(true);

    auto selectedBackground = std::make_shared<ui::View>();
    selectedBackground->setBackgroundColor(ui::Color::rgb(38, 44, 58));
    setSelectedBackgroundView(selectedBackground);
    setBackgroundColor(ui::Color::rgb(54, 61, 77));

    imageView()->setContentMode(ui::ContentMode::center);

    const auto& label = textLabel();
    label->setFont(ui::Font::fontWithName("Helvetica", 1.2 * ui::Font::systemFontSize())
                       .value_or(ui::Font::systemFontOfSize(1.2 * ui::Font::systemFontSize())));
    label->setShadowOffset({0, 1});
    label->setShadowColor(ui::Color::blackColor().withAlpha(0.25));
    label->setTextColor(ui::Color::rgb(196, 204, 218));

    // The rules run as wide as the screen is high, so they cross the row in any orientation.
    const double width = ui::Screen::mainScreen().bounds().height();
    struct Rule {
        double y;
        ui::Color color;
    };
    for (const Rule& rule : {Rule{0, ui::Color::rgb(54, 61, 76)}, Rule{1, ui::Color::rgb(54, 61, 77)},
                             Rule{43, ui::Color::rgb(40, 47, 61)}}) {
        auto line = std::make_shared<ui::View>(ui::Rect{0, rule.y, width, 1});
        line->setBackgroundColor(rule.color);
        if (ui::View* contentView = label->superview()) {
            contentView->addSubview(line);
        }
    }
}

void LMMenuCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (imageView()->image()) {
        textLabel()->setFrame({kIconColumnWidth, 0, kTextWidth, kTextHeight});
        imageView()->setFrame({0, 0, kIconColumnWidth, kTextHeight});
    } else {
        textLabel()->setFrame({kPlainTextX, 0, kTextWidth, kTextHeight});
    }
}
