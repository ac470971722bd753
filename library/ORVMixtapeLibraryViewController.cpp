/*
 * Turns the stored mixtapes into a sectioned table and answers the table's questions about it.
 * Each appearance copies the store's records into mixtapes_, updateContentHash groups them into
 * content_, and setContent derives sortedKeys_ from that map. The table callbacks read only
 * content_ and sortedKeys_, so both must be up to date before reloadData is called. Taps lead to
 * the player or to a mixtape screen, and a deletion changes mixtapes_ and the store, then runs the
 * same grouping and reload again.
 */
#include "library/ORVMixtapeLibraryViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/Strings.h"
#include "library/ORVLibraryController.h"
#include "playback/ORVPlayerPresentation.h"
#include "screens/ORVMixtapeViewController.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TabBarItem.h"

#include <algorithm>

namespace {

ORVLibraryController& library() { return ORVLibraryController::sharedLibraryController(); }

// The cover thumbnail of a library mixtape, read from disk; none when the file is missing or
// does not decode.
std::shared_ptr<ui::Image> thumbnailOfMixtape(const ORVMixtape& mixtape) {
    const auto path = filePathForFileInDocumentsDirectory(std::to_string(mixtape.identifier()) + ".png");
    return ui::Image::imageWithContentsOfFile(path);
}

} // namespace

// ---- Section keys

bool ORVMixtapeLibraryViewController::SectionKeyOrder::operator()(std::string_view a,
                                                                  std::string_view b) const {
    // Comparing UTF-16 units differs from comparing the UTF-8 bytes only for characters outside
    // the basic plane: their surrogates (D800 to DFFF) sort before U+E000 to U+FFFF, while their
    // UTF-8 bytes sort after. Both the map order and the section order rest on this comparison.
    return core::toUTF16(a) < core::toUTF16(b);
}

std::string ORVMixtapeLibraryViewController::sectionKeyForTitle(const std::optional<std::string>& title) {
    if (!title || title->empty()) {
        return kOtherKey;
    }
    // The bytes of the first character (at most four) hold its first UTF-16 code unit.
    const std::u16string units = core::toUTF16(std::string_view(*title).substr(0, 4));
    // The cut at four bytes may split a later character; that does no harm, as only the first unit
    // is used from here on.
    if (units.empty()) {
        return kOtherKey;
    }
    // Upper-casing can lengthen the text, so the key may hold more than one character. Accents are
    // kept: a title starting with "é" gets the key "É" (U+00C9), a section of its own that sorts
    // after "Z" (U+005A).
    const std::u16string upper = core::uppercase(std::u16string_view(units.data(), 1));
    // Stripping letters, marks and digits from both ends leaves nothing only when the upper-case
    // form is made of them alone.
    if (upper.empty() || !core::isAlphanumeric(upper)) {
        return kOtherKey;
    }
    return core::toUTF8(upper);
}

// ---- Creation and appearance

std::shared_ptr<ORVMixtapeLibraryViewController>
ORVMixtapeLibraryViewController::create(ui::TableViewStyle style) {
    auto screen = ORVTableViewController::create<ORVMixtapeLibraryViewController>(style);
    screen->setTitle("Mixtapes");
    screen->tabBarItem()->setImage(ui::Image::imageNamed("mixtape.png"));
    screen->navigationItem()->setTitle("Mixtapes");
    return screen;
}

// An instance must be owned by a shared_ptr, as create() arranges: the bar buttons are given
// weak_from_this(), which is empty for an object that no shared_ptr owns.
ORVMixtapeLibraryViewController::ORVMixtapeLibraryViewController(ui::TableViewStyle style)
    : ORVTableViewController(style) {}

ORVMixtapeLibraryViewController::~ORVMixtapeLibraryViewController() = default;

void ORVMixtapeLibraryViewController::viewDidLoad() {
    ORVTableViewController::viewDidLoad();
    // The handler captures a bare this and the screen is passed as a weak pointer. A strong
    // capture could form a cycle, with the screen holding its bar item, the item its button and
    // the button the screen.
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::imageNamed("list.png"), ui::BarButtonItemStyle::bordered,
                                     weak_from_this(), [this](ui::BarButtonItem&) { showMenu(); }));
}

void ORVMixtapeLibraryViewController::viewWillAppear(bool animated) {
    ORVTableViewController::viewWillAppear(animated);
    auto fresh = library().mixtapes();
    std::reverse(fresh.begin(), fresh.end()); // the store sorts ascending: this list descends
    // The list is replaced before the empty check, but content_ and sortedKeys_ are not. After an
    // empty read they still describe the previous sections, so the table callbacks keep agreeing
    // with the rows left under the cover.
    mixtapes_ = std::move(fresh);
    if (mixtapes_.empty()) {
        // The rows of the last list, the sections and the right item stay under the cover.
        showEmptyState();
        return;
    }
    showEditButton(false);
    // The grouping has to come before reloadData below, because the reload makes the table ask for
    // sections and rows, which are answered from content_ and sortedKeys_.
    updateContentHash();
    const auto& table = tableView();
    table->setHasContent(true);
    table->reloadData();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::singleLine);
}

void ORVMixtapeLibraryViewController::viewDidAppear(bool animated) {
    ORVTableViewController::viewDidAppear(animated);
    tableView()->setSeparatorStyle(mixtapes_.empty() ? ui::TableViewCellSeparatorStyle::none
                                                     : ui::TableViewCellSeparatorStyle::singleLine);
}

// Changes only the cover, not content_ or the rows; a caller that wants the old rows gone must
// regroup and reload first, as commitEditingStyle does.
void ORVMixtapeLibraryViewController::showEmptyState() {
    const auto& table = tableView();
    table->setHasContent(false);
    table->detailImageView()->setImage(ui::Image::imageNamed(kEmptyImageName));
    table->detailLabel()->setText(kEmptyText);
}

// ---- Sections

void ORVMixtapeLibraryViewController::updateContentHash() {
    Content content;
    for (const auto& mixtape : mixtapes_) {
        // Appending keeps the list's order inside a section while the map orders the sections:
        // "Beta", "Bass", "Alpha" become section "A" with "Alpha", then section "B" with "Beta"
        // and "Bass". So sections ascend while the rows in them descend.
        content[sectionKeyForTitle(mixtape->title())].push_back(mixtape);
    }
    setContent(std::move(content));
}

void ORVMixtapeLibraryViewController::setContent(Content content) {
    // The keys are rebuilt along with the map, since table section n stands for sortedKeys_[n -
    // 1]. Changing one without the other would make headers and rows disagree.
    content_ = std::move(content);
    sortedKeys_.clear();
    sortedKeys_.reserve(content_.size());
    for (const auto& [key, list] : content_) {
        sortedKeys_.push_back(key);
    }
}

// Section numbers count from 1 here, as section 0 is the shuffle row. With the keys "#", "A" and
// "M", section 2 gives the list of "A", while 0 and 4 give nullptr. The pointer leads into
// content_ and holds only until the next setContent.
const ORVMixtapeLibraryViewController::MixtapeList*
ORVMixtapeLibraryViewController::sectionList(int section) const {
    if (section < 1 || static_cast<std::size_t>(section) > sortedKeys_.size()) {
        return nullptr;
    }
    const auto found = content_.find(sortedKeys_[static_cast<std::size_t>(section - 1)]);
    return found == content_.end() ? nullptr : &found->second;
}

// Returns a shared owner, not a reference into the section's list, so the record outlives a
// regrouping done while the caller still uses it.
std::shared_ptr<ORVMixtape>
ORVMixtapeLibraryViewController::mixtapeAtIndexPath(const ui::IndexPath& indexPath) const {
    const auto* list = sectionList(indexPath.section);
    if (list == nullptr || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= list->size()) {
        return nullptr;
    }
    return (*list)[static_cast<std::size_t>(indexPath.row)];
}

int ORVMixtapeLibraryViewController::numberOfSectionsInTableView(ui::TableView&) {
    // With no section key not even the shuffle row shows.
    return content_.empty() ? 0 : static_cast<int>(sortedKeys_.size()) + 1;
}

int ORVMixtapeLibraryViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (section == 0) {
        return 1;
    }
    const auto* list = sectionList(section);
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

std::optional<std::string> ORVMixtapeLibraryViewController::titleForHeaderInSection(ui::TableView&,
                                                                                    int section) {
    if (section < 1 || static_cast<std::size_t>(section) > sortedKeys_.size()) {
        return std::nullopt;
    }
    return sortedKeys_[static_cast<std::size_t>(section - 1)];
}

std::vector<std::string> ORVMixtapeLibraryViewController::sectionIndexTitlesForTableView(ui::TableView&) {
    // The empty title stands for the shuffle row.
    std::vector<std::string> titles{""};
    // The entry already in front makes each key's position here equal to its section number:
    // sortedKeys_[0] lands at position 1, which is section 1.
    titles.insert(titles.end(), sortedKeys_.begin(), sortedKeys_.end());
    return titles;
}

int ORVMixtapeLibraryViewController::sectionForSectionIndexTitle(ui::TableView&, const std::string& title,
                                                                 int index) {
    if (index == 0) {
        return 0;
    }
    // The title decides, not the position. With the keys "#", "A" and "M", the title "M" is found
    // at offset 2 and gives section 3. An unknown title falls back to its index, clamped to the
    // existing sections: index 7 gives 3.
    const auto found = std::find(sortedKeys_.begin(), sortedKeys_.end(), title);
    if (found == sortedKeys_.end()) {
        return std::clamp(index, 0, static_cast<int>(sortedKeys_.size()));
    }
    return static_cast<int>(found - sortedKeys_.begin()) + 1;
}

// ---- Rows

std::shared_ptr<ui::TableViewCell>
ORVMixtapeLibraryViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                       const ui::IndexPath& indexPath) {
    // A dequeued cell still carries what its last row showed, so each path below sets the image,
    // both texts and the accessory. A property left out of one path would show another row's
    // content.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, kCellIdentifier);
    }
    if (indexPath.section == 0) {
        cell->imageView()->setImage(ui::Image::imageNamed("shuffle.png"));
        cell->textLabel()->setText(kShuffleRowText);
        cell->detailTextLabel()->setText("");
        cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosureIndicator);
        return cell;
    }
    // Clears the arrow of a cell that last served the shuffle row, for both the empty and the
    // mixtape row below.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    const auto mixtape = mixtapeAtIndexPath(indexPath);
    if (!mixtape) {
        // A row past the list's end (the table asked before a reload): an empty row.
        cell->imageView()->setImage(nullptr);
        cell->textLabel()->setText("");
        cell->detailTextLabel()->setText("");
        return cell;
    }
    // Without a thumbnail the image is null, which also removes the picture of the row the cell
    // showed before.
    cell->imageView()->setImage(thumbnailOfMixtape(*mixtape));
    cell->textLabel()->setText(mixtape->title().value_or(""));
    const auto& artist = mixtape->artist();
    cell->detailTextLabel()->setText(artist ? artist->name().value_or("") : "");
    return cell;
}

// ---- Selection

void ORVMixtapeLibraryViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                              const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        playShuffledLibrary();
    } else if (auto mixtape = mixtapeAtIndexPath(indexPath)) {
        openMixtape(std::move(mixtape));
    }
}

// The track is drawn from the store, not from mixtapes_, so it can belong to a mixtape that was
// added after this list was read.
void ORVMixtapeLibraryViewController::playShuffledLibrary() {
    auto* navigation = navigationController();
    if (navigation == nullptr) {
        return;
    }
    // The shuffle row may still show over a library that has become empty (the rows of the last
    // list stay), and a library mixtape may have no tracks left: without a track the player is
    // not shown at all, so it is never pushed with nothing to play.
    auto track = library().randomTrack();
    if (!track) {
        return;
    }
    ORVPresentPlayer(*navigation, ORVPlayerPresenter::libraryShuffleRow, std::move(track));
}

void ORVMixtapeLibraryViewController::openMixtape(std::shared_ptr<ORVMixtape> mixtape) {
    auto* navigation = navigationController();
    if (navigation == nullptr) {
        return;
    }
    auto screen = ORVMixtapeViewController::create(ui::TableViewStyle::plain);
    // The mixtape and the downloaded flag are set before the push, so the screen already has them
    // when it comes up.
    screen->setMixtape(std::move(mixtape));
    screen->setIsMixtapeDownloaded(true);
    navigation->pushViewController(screen, true);
}

// ---- Editing

bool ORVMixtapeLibraryViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section != 0; // the shuffle row cannot be deleted
}

void ORVMixtapeLibraryViewController::commitEditingStyle(ui::TableView& tableView,
                                                         ui::TableViewCellEditingStyle style,
                                                         const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::deleteStyle) {
        return;
    }
    // This owner keeps the record alive through the removal: the new mixtapes_ no longer holds it,
    // and the regrouping drops it from content_ too.
    const auto mixtape = mixtapeAtIndexPath(indexPath);
    if (!mixtape) {
        return;
    }
    MixtapeList remaining;
    remaining.reserve(mixtapes_.size());
    // Compares pointers, not titles or identifiers, so two records with the same title stay
    // distinct. This works because content_ shares its records with mixtapes_; the two must come
    // from the same grouping.
    std::copy_if(mixtapes_.begin(), mixtapes_.end(), std::back_inserter(remaining),
                 [&](const auto& other) { return other != mixtape; });
    mixtapes_ = std::move(remaining);
    library().removeMixtapeFromLibrary(*mixtape);
    // Regroups before a full reload because deleting a section's last mixtape removes its key and
    // shifts the numbers of the sections after it. Deleting the last mixtape of all leaves no
    // sections, so the shuffle row goes too.
    updateContentHash();
    tableView.reloadData();
    if (mixtapes_.empty()) {
        // The right item and the editing state stay as they are.
        showEmptyState();
    }
}

void ORVMixtapeLibraryViewController::showEditButton(bool animated) {
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::edit, weak_from_this(),
                                          [this](ui::BarButtonItem&) { editButtonTapped(); }),
        animated);
}

// The bar holds one right item at a time: this puts Done in place of Edit, and doneButtonTapped
// swaps it back through showEditButton.
void ORVMixtapeLibraryViewController::editButtonTapped() {
    tableView()->setEditing(true, true);
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::done, weak_from_this(),
                                          [this](ui::BarButtonItem&) { doneButtonTapped(); }),
        true);
}

void ORVMixtapeLibraryViewController::doneButtonTapped() {
    tableView()->setEditing(false, true);
    showEditButton(true);
}

void ORVMixtapeLibraryViewController::showMenu() {
    auto delegate = ui::Application::sharedApplication().delegate();
    // The cast gives null when there is no delegate or when it is of another type; the tap then
    // does nothing.
    if (auto* application = dynamic_cast<ORVAppDelegate*>(delegate.get())) {
        application->revealSideNavigation();
    }
}
