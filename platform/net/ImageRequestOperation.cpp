/*
 * Adds image decoding to the request operation: the body is decoded on the processing queue once
 * the inherited checks pass, and the result goes to a success handler of its own type.
 * responseImage_ is written before delivery is posted and read afterwards on the main thread, so
 * it needs no lock.
 */
#include "net/ImageRequestOperation.h"

#include "ui/Image.h"

namespace net {

ImageRequestOperation::ImageRequestOperation(HTTPRequest request, double imageScale)
    : HTTPRequestOperation(std::move(request)), imageScale_(imageScale > 0 ? imageScale : 1.0) {
    // Replaces the default of accepting any type. A response without a content type is refused
    // too, as its fallback type is not in the list.
    setAcceptableContentTypes(acceptableImageContentTypes());
}

ImageRequestOperation::~ImageRequestOperation() = default;

std::shared_ptr<ImageRequestOperation> ImageRequestOperation::create(HTTPRequest request, double imageScale) {
    return std::make_shared<ImageRequestOperation>(std::move(request), imageScale);
}

const std::vector<std::string>& ImageRequestOperation::acceptableImageContentTypes() {
    static const std::vector<std::string> types{
        "image/tiff",   "image/jpeg", "image/gif",   "image/png",       "image/ico",
        "image/x-icon", "image/bmp",  "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"};
    return types;
}

void ImageRequestOperation::setCompletionBlock(Success success, Failure failure) {
    imageSuccess_ = std::move(success);
    // The base class keeps only the failure handler, which its deliver runs; success reaches
    // imageSuccess_ through the deliverSuccess override.
    HTTPRequestOperation::setCompletionBlock(nullptr, std::move(failure));
}

void ImageRequestOperation::processResponse() {
    HTTPRequestOperation::processResponse();
    // Keeps the first error: a 404 that carries an image stays a bad status and is not decoded.
    if (error()) {
        return;
    }
    // Decoded here, on the processing queue, so that drawing it on the main thread costs nothing more.
    responseImage_ = ui::Image::imageWithData(responseData(), imageScale_, ui::ImageDecoding::immediately);
    if (!responseImage_) {
        setError(Error{Error::Code::cannotDecodeContentData, "The response body is not a PNG or JPEG image.",
                       request().url.absoluteString(), response() ? response()->statusCode : 0});
    }
}

void ImageRequestOperation::deliverSuccess() {
    Success success = std::move(imageSuccess_);
    if (success) {
        success(shared_from_this(), responseImage_);
    }
}

void ImageRequestOperation::releaseHandlers() {
    // After a failure deliverSuccess has not run, so this is where the unused image handler and
    // what it captured are let go.
    imageSuccess_ = nullptr;
    HTTPRequestOperation::releaseHandlers();
}

} // namespace net
