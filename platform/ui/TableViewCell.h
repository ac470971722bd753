#pragma once

// A table row: a view that the table makes through its data source, shows at a row's place and
// reuses for other rows under its reuse identifier. It holds a content view (where its labels and
// image view lie and where subclasses add their own views), optional background and
// selected-background views, and an accessory (the disclosure indicator). Its style places the
// labels: default (image, text) or subtitle (text over detail). While highlighted or selected it
// shows its selected background (unless its selection style is none) and highlights its labels;
// while editing it shows the delete control of an editable row and indents its content view, and
// a tapped control (or a swipe) shows the "Delete" button, which the table turns into a commit.
// Subclasses extend layoutSubviews, setSelected, setHighlighted and setEditing, calling the base
// first. Main thread only.

#include "ui/Display.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {

class Control;
class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
enum class TableViewCellSelectionStyle { none = 0, blue = 1, gray = 2, defaultStyle = 3 };
enum class TableViewCellAccessoryType {
    none = 0,
    disclosureIndicator = 1,
    detailDisclosureButton = 2,
    checkmark = 3
};
enum class TableViewCellEditingStyle { none = 0, deleteStyle = 1, insert = 2 };
enum class TableViewCellSeparatorStyle { none = 0, singleLine = 1 };

class TableViewCell : public View {
  public:
    // Left margin of the labels and image, width of the delete control's indent, of the
    // accessory's room and of the "Delete" button.
    static constexpr double kMargin = 15;
    static constexpr double kEditingIndent = 38;
    static constexpr double kAccessoryWidth = 33;
    static constexpr double kDeleteButtonWidth = 82;
    static constexpr double kDeselectFadeDuration = 0.3;
    static constexpr double kEditingDuration = 0.3;

    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // The subtitle style's detail text; nullptr in the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Made on first use in the selection style's colour.
    const std::shared_ptr<View>& selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) {
        setSelected(selected, false);
        Display::setNeedsDisplay();
    }
    // Animated off: the selected background fades out.
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) {
        setHighlighted(highlighted, false);
        Display::setNeedsDisplay();
    }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) {
        setEditing(editing, false);
        Display::setNeedsDisplay();
    }
    virtual void setEditing(bool editing, bool animated);
    // What editing shows on this row (the table sets it from its data source).
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }

    // Before the table hands the cell out again: selection, highlight and editing off.
    virtual void prepareForReuse();

    void layoutSubviews() override;

  protected:
    // The shown selection look: the selected background and the labels' highlight.
    void updateSelectionLook(bool animated);

  private:
    friend class TableView;

    TableView* tableView() const;
    void setSeparator(TableViewCellSeparatorStyle style, const Color& color, double leftInset);
    // A cell that is editing shows or drops its control at once.
    void setEditingStyle(TableViewCellEditingStyle style);
    void addEditingControl(bool animated);
    void showDeleteConfirmation(bool shown);
    void deleteButtonTapped();
    void layoutLabels(const Rect& content);
    void orderSubviews();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> separatorView_;
    std::shared_ptr<Control> editingControl_;
    std::shared_ptr<Control> deleteButton_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::blue;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::none;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::deleteStyle;
    double separatorInset_ = 0;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
};

} // namespace ui
