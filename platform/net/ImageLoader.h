#pragma once

// Loading an image from the network into an image view, with an in-memory cache of loaded images
// (ImageCache) shared by all views:
// - a new load on an image view cancels the load that the same view had in flight, whose
//   callbacks then never run;
// - an image the cache holds for the URL is handed over at once, before the call returns: to the
//   success callback when there is one, else it becomes the view's image;
// - otherwise the view is first given the placeholder (or no image), the request goes out (GET,
//   "Accept: image/*") on the process's network thread, the body is decoded off the main thread,
//   and on success the image is cached and goes to the success callback, or becomes the view's
//   image when there is no success callback (the loader never sets it when there is one);
// - every callback runs on the main thread; a failure (no address, an error status, a body that
//   is no image, no connection) goes to the failure callback and leaves the view as it is.
// A view that goes away while its image loads is simply not updated. Main thread only.

#include "net/Error.h"
#include "net/HTTPRequest.h"
#include "net/HTTPResponse.h"
#include "net/ImageCache.h"
#include "net/URL.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class Image;
class ImageView;
} // namespace ui

namespace net {

class ImageLoader {
  public:
    // response is none when the image came from the cache.
    using Success =
        std::function<void(const HTTPRequest& request, const std::optional<HTTPResponse>& response,
                           std::shared_ptr<ui::Image> image)>;
    using Failure = std::function<void(const HTTPRequest& request,
                                       const std::optional<HTTPResponse>& response, const Error& error)>;

    ImageLoader() = delete;

    // Loads url (none: no address, which fails) into the view, showing the placeholder meanwhile.
    static void setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::optional<URL>& url,
                                std::shared_ptr<ui::Image> placeholder = nullptr);
    static void setImageWithURLRequest(const std::shared_ptr<ui::ImageView>& view, HTTPRequest request,
                                       std::shared_ptr<ui::Image> placeholder, Success success,
                                       Failure failure);
    // Cancels the view's load in flight, if any; its callbacks do not run.
    static void cancelImageRequestOperation(const ui::ImageView& view);
    // The view has a load in flight.
    static bool isLoading(const ui::ImageView& view);

    // The request for an image at url: GET with "Accept: image/*" and the client's "User-Agent".
    static HTTPRequest imageRequestWithURL(const std::optional<URL>& url);

    static ImageCache& sharedImageCache();
};

} // namespace net
