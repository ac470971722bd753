#pragma once

// The "Mixtapes" screen: the downloaded mixtapes of the offline library, in sections by the first
// character of their title, with a section index at the right edge. Section 0 holds one row,
// "Shuffle Library", which shows the shared player on a random library track in library shuffle
// mode; the sections after it are the section keys in UTF-16 code-unit order ("#" for titles that
// begin with no letter or digit, then digits, then letters). A mixtape row opens the mixtape screen
// for that library mixtape; a swipe or the Edit mode deletes a mixtape with its audio files.
//
// The list is read from the library store at each appearance (the store's order reversed, so
// each section lists its mixtapes by descending title) and rebuilt after a deletion, never
// otherwise: a download that finishes while the screen shows is listed at the next appearance.
// An empty store at an appearance only puts the empty-state cover up, over whatever rows the last
// list left. The row thumbnails ("<identifier>.png" in the Documents folder) are read from disk
// each time a row is configured. Main thread only.

#include "catalog/ORVMixtape.h"
#include "shell/ORVTableViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ORVMixtapeLibraryViewController : public ORVTableViewController {
  public:
    using MixtapeList = std::vector<std::shared_ptr<ORVMixtape>>;
    // Section keys in the order of their UTF-16 code units (plain, case-sensitive, locale-free).
    struct SectionKeyOrder {
        bool operator()(std::string_view a, std::string_view b) const;
        using is_transparent = void;
    };
    using Content = std::map<std::string, MixtapeList, SectionKeyOrder>;

    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kShuffleRowText = "Shuffle Library";
    static constexpr const char* kEmptyText = "No downloaded mixtapes.";
    static constexpr const char* kEmptyImageName = "nomixtapes.png";
    // The key of titles that begin with no letter, mark or digit.
    static constexpr const char* kOtherKey = "#";

    // Titled "Mixtapes" (the screen, its tab and its navigation item) with the tab image
    // "mixtape.png"; its list is empty until the first appearance.
    static std::shared_ptr<ORVMixtapeLibraryViewController>
    create(ui::TableViewStyle style = ui::TableViewStyle::plain);
    explicit ORVMixtapeLibraryViewController(ui::TableViewStyle style);
    ~ORVMixtapeLibraryViewController() override;

    // The section key of a mixtape's title: the full, locale-free upper case of its first UTF-16
    // code unit when that is wholly letters, marks and digits ("a" and "A" give "A", "ß" gives
    // "SS"), else "#" (punctuation, symbols, spaces, a lone surrogate half, no or an empty title).
    static std::string sectionKeyForTitle(const std::optional<std::string>& title);

    // The menu button ("list.png") at the left of the bar.
    void viewDidLoad() override;
    // Reads the store again: with mixtapes, a fresh Edit button, the sections, the rows and the
    // separators; without, the empty-state cover and nothing else.
    void viewWillAppear(bool animated) override;
    // Separators while the list has mixtapes, none while it is empty.
    void viewDidAppear(bool animated) override;

    // Groups the list's mixtapes by section key, each section in the order of the list.
    void updateContentHash();

    // The library's mixtapes as last read from the store, in the store's order reversed.
    const MixtapeList& mixtapes() const { return mixtapes_; }
    void setMixtapes(MixtapeList mixtapes) { mixtapes_ = std::move(mixtapes); }
    const Content& content() const { return content_; }
    void setContent(Content content);
    // The keys of content in order: the table's sections 1, 2, ...
    const std::vector<std::string>& sortedKeys() const { return sortedKeys_; }

    // Opens or closes the sidebar.
    void showMenu();
    // Editing on, animated, with the Done button.
    void editButtonTapped();
    // Editing off, animated, with the Edit button.
    void doneButtonTapped();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& tableView) override;
    int sectionForSectionIndexTitle(ui::TableView& tableView, const std::string& title, int index) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;

  private:
    // The list of a table section (1, 2, ...), or nullptr.
    const MixtapeList* sectionList(int section) const;
    // The mixtape of a row outside section 0, or nullptr.
    std::shared_ptr<ORVMixtape> mixtapeAtIndexPath(const ui::IndexPath& indexPath) const;
    void showEmptyState();
    void showEditButton(bool animated);
    void playShuffledLibrary();
    void openMixtape(std::shared_ptr<ORVMixtape> mixtape);

    MixtapeList mixtapes_;
    Content content_;
    std::vector<std::string> sortedKeys_;
};
