#pragma once

// The local catalogue service: an HTTPS server on 127.0.0.1 that answers the catalogue's paths
// below "/api/v1/" (Basic credential) and the search path (form token) from the sample catalogue,
// for tests and for running the application without the real services. Its certificate authority
// and server certificate are generated for each run into a temporary folder; clients trust the
// authority through caCertificateFile().
//
// Every request it receives is recorded (method, path, query, header fields, body) for tests to
// read, and each path can be told to answer otherwise (another status, content type or body, a
// delay, or a dropped connection). The service runs on threads of its own. start(), stop() and
// destruction belong to the thread that owns the service; the other members may be called from
// any thread (what they share with the workers is guarded by a lock). Destroying the service
// stops it and removes its folder.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

struct RecordedRequest {
    std::string method;
    std::string target; // the request target exactly as sent ("/api/v1/x?a=1")
    std::string path;   // percent-decoded, without the query
    std::string query;  // exactly as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header field of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

// How one path answers instead of (or on top of) its usual answer.
struct Override {
    std::optional<int> status = std::nullopt;
    // The "Content-Type" to send; the empty string sends none (the server library still labels a
    // non-empty body "text/plain", so an answer without a content type has an empty body).
    std::optional<std::string> contentType = std::nullopt;
    std::optional<std::string> body = std::nullopt;                // the bytes to send, as they are
    std::vector<std::pair<std::string, std::string>> headers = {}; // further fields ("Location")
    // Waited before answering (cut short by endWaits() and when the service stops).
    std::chrono::milliseconds delay{0};
    // Reads the whole request (recorded like any other, so requestsTo() counts every arrival),
    // then closes the connection without answering.
    bool dropConnection = false;
};

// The MP3 audio that one path below "/media/" answers instead of the catalogue's own tone, and how
// its bodies misbehave. Every audio answer honours one byte range ("Range" gives 206 with
// "Content-Range"; a range past the end gives 416).
struct AudioAnswer {
    std::string bytes;
    std::optional<std::size_t> dropAfterBytes =
        std::nullopt; // closes the connection after this many body bytes
    std::optional<std::size_t> stallAfterBytes =
        std::nullopt;                   // waits `stall` once after this many body bytes
    std::chrono::milliseconds stall{0}; // cut short by endWaits() and when the service stops
    bool omitContentLength = false;     // sends the body chunked, with no length
    std::optional<std::string> redirectTo = std::nullopt; // answers 302 Found with this location instead
};

// A catalogue made up for a test, served in place of the sample one and paged like it. Its
// records are numbered and named by their place:
// - newReleases released mixtapes "Mixtape 1", "Mixtape 2", ... with identifiers 1, 2, ... by
//   "Artist 1", "Artist 2", ..., every third one ("Mixtape 3", "Mixtape 6", ...) with the coartist
//   "Guest <n>"; each newer than the next (so the feed answers them in that order), each with two
//   tracks (identifiers 10 n + 1 and 10 n + 2); the popular list is their first ten;
// - upcomingWithDate mixtapes "Upcoming 1", ... (identifiers 10001, ...), not released, released
//   on consecutive days from 2030-01-01 at noon UTC, the soonest first;
// - upcomingWithoutDate mixtapes "Soon 1", ... (identifiers 20001, ...), not released and without
//   a date, after the dated ones;
// - singles "Single 1", ... (identifiers 30001, ...) by "Singer 1", ..., newest first, each 30 s
//   long; the first singlesWithoutArtistName of them have no artist name.
// Every record has its cover; the counters start at zero views and downloads.
struct GeneratedCatalogue {
    int newReleases = 0;
    int upcomingWithDate = 0;
    int upcomingWithoutDate = 0;
    int singles = 0;
    int singlesWithoutArtistName = 0;
};

class CatalogueService {
  public:
    struct Options {
        std::string username = "orvalo_api"; // the catalogue's Basic credential
        std::string password = {};
        std::string searchToken = {}; // the search's "auth_token"
        std::filesystem::path catalogueFile = defaultCatalogueFile();
    };

    // The sample catalogue kept with the sources (tools/data/catalogue.json).
    static std::filesystem::path defaultCatalogueFile();

    explicit CatalogueService(Options options);
    CatalogueService(const CatalogueService&) = delete;
    CatalogueService& operator=(const CatalogueService&) = delete;
    ~CatalogueService();

    // Loads the catalogue, generates the certificates, listens on a free port of 127.0.0.1 and
    // waits until the server runs. False, with the reason in startError(), when any of it fails.
    bool start();
    void stop();
    bool isRunning() const;
    const std::string& startError() const;

    int port() const;
    std::string host() const;    // "127.0.0.1:<port>"
    std::string baseURL() const; // "https://127.0.0.1:<port>"
    std::filesystem::path caCertificateFile() const;

    std::vector<RecordedRequest> requests() const;
    // How many requests have been recorded, without copying them.
    std::size_t requestCount() const;
    // The recorded requests whose decoded path is path.
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    void clearRequests();

    // The audio of a path such as "/media/tracks/1001.mp3". Without one, a catalogue track or
    // single answers a tone of its duration, made once and kept.
    void setAudio(std::string path, AudioAnswer answer);
    void clearAudio();
    // Ends every delay and stall under way now; their answers go on. Later ones wait as set.
    void endWaits();
    // How many delays and stalls are under way now (a test ends them once they have begun).
    std::size_t waitsUnderWay() const;

    // Serves the generated catalogue from now on (a request under way finishes with the catalogue
    // it started with); useSampleCatalogue goes back to the one loaded by start().
    void useGeneratedCatalogue(const GeneratedCatalogue& catalogue);
    void useSampleCatalogue();

    // path is matched exactly against the decoded path of each request, whatever its method.
    void setOverride(std::string path, Override answer);
    void removeOverride(std::string_view path);
    void clearOverrides();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tools
