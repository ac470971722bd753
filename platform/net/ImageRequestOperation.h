#pragma once

// A request whose answer is an image: accepted for the image content types (and the status codes
// of HTTPRequestOperation); the body is decoded (PNG or JPEG) on the processing queue, off the
// main thread, into an image of the scale given at creation. A body that is no decodable image
// fails with cannotDecodeContentData. The image goes to the success handler on the main thread.

#include "net/HTTPRequestOperation.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace net {

class ImageRequestOperation : public HTTPRequestOperation {
  public:
    using Success = std::function<void(const std::shared_ptr<HTTPRequestOperation>& operation,
                                       std::shared_ptr<ui::Image> image)>;

    ImageRequestOperation(HTTPRequest request, double imageScale);
    static std::shared_ptr<ImageRequestOperation> create(HTTPRequest request, double imageScale);
    ~ImageRequestOperation() override;

    static const std::vector<std::string>& acceptableImageContentTypes();

    void setCompletionBlock(Success success, Failure failure);

    double imageScale() const { return imageScale_; }
    // Main thread, once the handlers run: the decoded image, or nullptr.
    const std::shared_ptr<ui::Image>& responseImage() const { return responseImage_; }

  protected:
    void processResponse() override;
    void deliverSuccess() override;
    void releaseHandlers() override;

  private:
    double imageScale_;
    Success imageSuccess_;
    std::shared_ptr<ui::Image> responseImage_;
};

} // namespace net
