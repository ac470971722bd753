#pragma once

// The paging of the New Releases and Upcoming grids: pages of 10 mixtapes from a feed request,
// the first page (which replaces the list), the next page at the list's size (which is appended,
// or ends the list when it is empty or fails) and the refresh (the list starts over from the
// service's first page; a failure empties it under the error cover). Pages never overlap: a next
// page is asked for only while none of the same list is on its way, and a page whose list has
// been replaced (by a first-page or refresh answer) since it was asked for is dropped when it
// answers. Every answer holds its screen until it has been applied. Main thread only.

#include "catalog/ORVMixtape.h"

#include <cstdint>
#include <memory>

class ORVAlbumListViewController;

class ORVFeedPaging {
  public:
    static constexpr std::int32_t kPageSize = 10;
    using PageRequest = void (*)(std::int32_t offset, std::int32_t count, ORVMixtapeListBlock block);

    explicit ORVFeedPaging(PageRequest request) : request_(request) {}

    void loadFirstPage(const std::shared_ptr<ORVAlbumListViewController>& grid);
    void loadNextPage(const std::shared_ptr<ORVAlbumListViewController>& grid);
    void refresh(const std::shared_ptr<ORVAlbumListViewController>& grid);

    bool isPageInFlight() const { return pageInFlight_; }

  private:
    void listReplaced();

    PageRequest request_;
    unsigned list_ = 0; // counts the replacements of the list
    bool pageInFlight_ = false;
};
