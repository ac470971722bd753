// The audio paths of the local catalogue service: "/media/tracks/<id>.mp3" and
// "/media/singles/<id>.mp3" (the play and download URLs of the catalogue), with byte ranges.

#include "tools/ServiceAudio.h"
#include "tools/ServiceRoutes.h"

#include <algorithm>
#include <thread>

namespace tools {

namespace {

constexpr std::size_t kChunk = 16384;

// Puts the request's one byte range in the bounds of the body (the server library sends the part
// that the range names but does not bound it); false when the range starts past the end.
bool boundRange(const httplib::Request& request, std::size_t size) {
    // The library keeps the parsed ranges in the request, which it lets handlers read only; the
    // request object itself is the library's own, not constant.
    auto& ranges = const_cast<httplib::Request&>(request).ranges;
    if (ranges.size() > 1) {
        ranges.clear(); // several ranges: the whole body
        return true;
    }
    if (ranges.empty()) {
        return true;
    }
    auto [first, last] = ranges.front();
    const auto length = static_cast<ssize_t>(size);
    if (first < 0) { // the last `last` bytes
        first = std::max<ssize_t>(0, length - last);
        last = length - 1;
    }
    if (last < 0 || last >= length) {
        last = length - 1;
    }
    if (first >= length || first > last) {
        ranges.clear();
        return false;
    }
    ranges.front() = {first, last};
    return true;
}

// Writes a body part by part, at most one chunk a call, closing the connection at the drop point
// and waiting once at the stall point.
struct BodyWriter {
    std::shared_ptr<const AudioAnswer> audio;
    std::function<bool(std::chrono::milliseconds)> wait;
    std::size_t sent = 0;
    bool stalled = false;

    // Answers false to close the connection.
    bool write(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::size_t n = std::min(length, kChunk);
        if (audio->dropAfterBytes) {
            if (sent >= *audio->dropAfterBytes) {
                return false; // the connection closes part-way
            }
            n = std::min(n, *audio->dropAfterBytes - sent);
        }
        if (audio->stallAfterBytes && !stalled) {
            if (sent >= *audio->stallAfterBytes) {
                stalled = true;
                if (!wait(audio->stall)) {
                    return false; // the service is stopping
                }
            } else {
                n = std::min(n, *audio->stallAfterBytes - sent);
            }
        }
        sink.write(audio->bytes.data() + offset, n);
        sent += n;
        return true;
    }
};

void sendAudio(const httplib::Request& request, httplib::Response& response,
               std::shared_ptr<const AudioAnswer> audio, ServiceContext& context) {
    if (audio->redirectTo) {
        response.status = 302;
        response.set_header("Location", *audio->redirectTo);
        return;
    }
    const std::size_t size = audio->bytes.size();
    response.set_header("Accept-Ranges", "bytes");
    if (!boundRange(request, size)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (size == 0) {
        response.set_content(std::string(), "audio/mpeg");
        return;
    }
    BodyWriter writer{audio, context.waitUnlessStopping};
    if (audio->omitContentLength) {
        // Without a length the body goes out in chunks: the whole file, whatever range was asked.
        const_cast<httplib::Request&>(request).ranges.clear();
        response.set_chunked_content_provider(
            "audio/mpeg",
            [writer, offset = std::size_t{0}, size](std::size_t, httplib::DataSink& sink) mutable {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                const std::size_t before = writer.sent;
                if (!writer.write(offset, size - offset, sink)) {
                    return false;
                }
                offset += writer.sent - before;
                return true;
            });
        return;
    }
    response.set_content_provider(
        size, "audio/mpeg",
        [writer](std::size_t offset, std::size_t length, httplib::DataSink& sink) mutable {
            return writer.write(offset, length, sink);
        });
}

} // namespace

void addAudioRoutes(std::vector<Route>& routes) {
    routes.push_back(Route{"GET", std::regex("/media/(tracks|singles)/([0-9]{1,9})\\.mp3"), Access::open,
                           [](const httplib::Request& request, httplib::Response& response,
                              const std::smatch& match, ServiceContext& context) {
                               auto audio = context.audio.find(request.path, match[1].str(),
                                                               std::stoi(match[2].str()), context.catalogue);
                               if (!audio) {
                                   response.status = 404;
                                   response.set_content("Not found", "text/plain");
                                   return;
                               }
                               sendAudio(request, response, std::move(audio), context);
                           }});
}

} // namespace tools
