#pragma once

// A collection view: a scroll view whose layout places its items (cells) and supplementary views
// (section footers, headers). It asks its data source (held weakly) for the numbers of sections
// and items and for the view of each element as it comes into the visible bounds, and tells its
// delegate (held weakly; also its scroll delegate) of a tapped item. Views are made from the
// factories registered per reuse identifier; one that leaves the visible bounds waits under its
// identifier until a dequeue hands it out again after prepareForReuse. Only elements whose frames
// meet the visible bounds have views. A touch coming down on a cell highlights it, a tap selects
// it, and a drag (which cancels the touch) takes the highlight off. Main thread only.

#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewLayout.h"
#include "ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView& collectionView);
    virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       const IndexPath& indexPath) = 0;
    // None by default.
    virtual std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& collectionView, const std::string& kind,
                                      const IndexPath& indexPath);
};

class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    virtual void didSelectItemAtIndexPath(CollectionView& collectionView, const IndexPath& indexPath);
};

class CollectionView : public ScrollView {
  public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    void registerClass(CellFactory factory, const std::string& identifier);
    void registerClassForSupplementaryViewOfKind(ViewFactory factory, std::string_view kind,
                                                 const std::string& identifier);
    // registerClass<ORVAlbumCollectionViewCell>("AnWhat"): cells made with std::make_shared.
    template <class Cell> void registerClass(const std::string& identifier) {
        registerClass([] { return std::make_shared<Cell>(); }, identifier);
    }
    template <class V>
    void registerClassForSupplementaryViewOfKind(std::string_view kind, const std::string& identifier) {
        registerClassForSupplementaryViewOfKind([] { return std::make_shared<V>(); }, kind, identifier);
    }

    // A waiting cell of the identifier after its prepareForReuse, else a new one from the
    // registered factory; nullptr for an identifier nothing was registered for.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView>
    dequeueReusableSupplementaryViewOfKind(std::string_view kind, const std::string& identifier,
                                           const IndexPath& indexPath);

    // Asks the data source for its numbers again and shows the elements afresh; the selection goes.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(items_.size()); }
    int numberOfItemsInSection(int section) const;

    // In the items' order.
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // The shown supplementary view of the kind, or nullptr.
    std::shared_ptr<CollectionReusableView> supplementaryViewOfKind(std::string_view kind,
                                                                    const IndexPath& indexPath) const;

    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath);
    void deselectItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForSelectedItem() const { return selected_; }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  protected:
    void contentOffsetDidChange() override;

  private:
    friend class CollectionViewLayout;

    struct Key {
        CollectionElementCategory category;
        std::string kind;
        IndexPath indexPath;
        auto operator<=>(const Key&) const = default;
    };

    void layoutInvalidated();
    void prepareLayout();
    void tile();
    std::shared_ptr<CollectionReusableView> viewFor(const CollectionViewLayoutAttributes& attributes);
    void enqueue(const std::shared_ptr<CollectionReusableView>& view);
    CollectionViewCell* cellOf(const View* view) const;

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::string, ViewFactory> viewFactories_; // by kind + "/" + identifier
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> pool_;
    std::map<Key, std::shared_ptr<CollectionReusableView>> shown_;
    std::vector<int> items_;
    bool loaded_ = false;
    unsigned generation_ = 0; // counts reloads (a data source may reload while it is asked)
    bool layoutValid_ = false;
    Rect laidOutBounds_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> touched_;
};

} // namespace ui
