/*
 * Ties each view to its current load through a table used on the main thread. A new load first
 * cancels the old one, then tries the shared cache, and only then sets the placeholder and starts
 * an ImageRequestOperation. When the outcome arrives, the handlers use finish to ask whether the
 * table still names their operation, and leave the view and the callbacks alone if it does not.
 * Removing an entry is therefore what silences a load.
 */
#include "net/ImageLoader.h"

#include "net/HTTPClient.h"
#include "net/ImageRequestOperation.h"
#include "net/NetworkThread.h"

#include "core/RunLoop.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"

#include <map>

namespace net {

namespace {

// The load each view has in flight. Entries are keyed by the view's address and checked against
// the view itself, so a new view at a dead one's address never inherits its load.
struct ViewLoad {
    std::weak_ptr<ui::ImageView> view;
    std::shared_ptr<ImageRequestOperation> operation;
};

std::map<const ui::ImageView*, ViewLoad>& loads() {
    static std::map<const ui::ImageView*, ViewLoad> table;
    return table;
}

// The view's entry when it is the view's own, live load.
ViewLoad* currentLoad(const ui::ImageView& view) {
    auto& table = loads();
    const auto found = table.find(&view);
    if (found == table.end() || found->second.view.lock().get() != &view) {
        return nullptr;
    }
    return &found->second;
}

// Forgets the view's entry if it still belongs to the operation; answers whether it did.
bool finish(const ui::ImageView* key, const ImageRequestOperation* operation) {
    auto& table = loads();
    const auto found = table.find(key);
    // Comparing operations matters when a view has moved on: if load A ends after load B replaced
    // it, A finds B's entry, gets false and leaves it in place.
    if (found == table.end() || found->second.operation.get() != operation) {
        return false;
    }
    table.erase(found);
    return true;
}

} // namespace

ImageCache& ImageLoader::sharedImageCache() {
    static ImageCache cache;
    return cache;
}

HTTPRequest ImageLoader::imageRequestWithURL(const std::optional<URL>& url) {
    HTTPRequest request;
    request.method = "GET";
    request.url = url.value_or(URL());
    request.headers.set("Accept", "image/*");
    request.headers.set("User-Agent", userAgentHeaderValue());
    return request;
}

void ImageLoader::setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::optional<URL>& url,
                                  std::shared_ptr<ui::Image> placeholder) {
    setImageWithURLRequest(view, imageRequestWithURL(url), std::move(placeholder), nullptr, nullptr);
}

void ImageLoader::cancelImageRequestOperation(const ui::ImageView& view) {
    core::RunLoop::main().assertMainThread();
    auto& table = loads();
    const auto found = table.find(&view);
    if (found == table.end()) {
        return;
    }
    // Copied out because erasing the entry drops the table's reference. The entry goes before the
    // cancel, and this holds even for a response that had already arrived in full: its success
    // handler may still run and fill the cache, but finish then answers false.
    const auto operation = found->second.operation;
    table.erase(found);
    operation->cancel();
}

bool ImageLoader::isLoading(const ui::ImageView& view) { return currentLoad(view) != nullptr; }

void ImageLoader::setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& view, HTTPRequest request,
                                         std::shared_ptr<ui::Image> placeholder, Success success,
                                         Failure failure) {
    core::RunLoop::main().assertMainThread();
    if (!view) {
        return;
    }
    cancelImageRequestOperation(*view);

    // The cache key is the URL alone, so two GET requests for one URL that differ only in their
    // headers share an image.
    const bool cacheable = request.method == "GET" && request.url.isAbsolute();
    if (cacheable) {
        if (auto cached = sharedImageCache().cachedImageForURL(request.url)) {
            // A hit returns without making a table entry, so isLoading is already false when the
            // callback runs.
            if (success) {
                success(request, std::nullopt, std::move(cached));
            } else {
                view->setImage(std::move(cached));
            }
            return;
        }
    }
    view->setImage(std::move(placeholder));

    // The request is moved away here, so cacheable had to be worked out earlier and the handlers
    // read the request from the operation.
    auto operation = ImageRequestOperation::create(std::move(request), ui::Screen::mainScreen().scale());
    // The raw address serves only as a table key and is not dereferenced; the weak pointer tells
    // whether the view still exists without keeping it alive.
    const ui::ImageView* key = view.get();
    std::weak_ptr<ui::ImageView> weakView = view;
    // The handlers hold the network thread while the load is in flight; they are dropped on the
    // main thread once the outcome has been delivered.
    auto thread = NetworkThread::shared();
    operation->setCompletionBlock(
        [key, weakView, success, cacheable, thread](const std::shared_ptr<HTTPRequestOperation>& op,
                                                    std::shared_ptr<ui::Image> image) {
            // Caching comes before the ownership test, so an image that arrives for a replaced
            // load or a vanished view is still there for the next request.
            if (cacheable) {
                sharedImageCache().cacheImage(image, op->request().url);
            }
            auto liveView = weakView.lock();
            // finish stands first in the condition so that the entry is erased even when the view
            // is gone. It also runs before the callback, which may thus start a new load on the
            // same view without cancelling this one.
            if (!finish(key, static_cast<const ImageRequestOperation*>(op.get())) || !liveView) {
                return;
            }
            if (success) {
                success(op->request(), op->response(), std::move(image));
            } else {
                liveView->setImage(std::move(image));
            }
        },
        [key, weakView, failure, thread](const std::shared_ptr<HTTPRequestOperation>& op,
                                         const Error& error) {
            auto liveView = weakView.lock();
            if (!finish(key, static_cast<const ImageRequestOperation*>(op.get())) || !liveView) {
                return;
            }
            if (failure) {
                failure(op->request(), op->response(), error);
            }
        });
    // The table and the operation refer to each other one way only: the handlers capture the key,
    // not the operation, so erasing the entry leaves no ownership cycle behind.
    loads()[key] = ViewLoad{weakView, operation};
    operation->start(thread);
}

} // namespace net
