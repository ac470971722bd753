#include "tools/CatalogueService.h"

#include "tools/CatalogueData.h"
#include "tools/ServiceAudio.h"
#include "tools/ServiceCertificates.h"
#include "tools/ServiceRoutes.h"

#include "core/Strings.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

#ifndef ORV_TOOLS_DATA_DIR
#error "ORV_TOOLS_DATA_DIR names the folder of the sample data"
#endif

namespace tools {

namespace {

// A delayed answer sleeps on its worker, so with 64 of them under way a further connection waits
// for one to end.
constexpr std::size_t kWorkerThreads = 64; // every connection of a test's burst gets its own worker
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr int kListenBacklog = 256; // a burst of connections waits instead of being refused
// An idle connection stays open this long; stopping waits for the open connections to end.
constexpr time_t kKeepAliveSeconds = 1;

// The server with access to its listening socket, whose backlog the library fixes too small for
// bursts of connections.
class Server final : public httplib::SSLServer {
  public:
    using httplib::SSLServer::SSLServer;
    // Calling listen() again on a listening socket only changes its backlog, so this must follow
    // the bind, when svr_sock_ is valid. The system may cap the value.
    void enlargeBacklog() { ::listen(svr_sock_, kListenBacklog); }
};

// Fields that the server library adds to every request for its handlers; no client sent them.
bool isAddedByServer(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Gives an empty string for malformed input, which permits() can never take for a credential, as
// the one it expects holds at least a colon.
std::string decodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return {};
    }
    // Four characters carry three bytes, so this is the most that EVP_DecodeBlock() can write.
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return {};
    }
    // EVP_DecodeBlock() counts padding as zero bytes: "YTo=" returns 3, and taking off one "="
    // leaves the two bytes of "a:".
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) {
        ++padding;
    }
    // The minimum keeps the unsigned subtraction from wrapping for a text such as "====", with
    // more padding than decoded bytes.
    out.resize(static_cast<std::size_t>(length) -
               std::min<std::size_t>(padding, static_cast<std::size_t>(length)));
    return out;
}

std::optional<std::filesystem::path> makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-service-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X's, so it needs a buffer of its own that can be
    // changed, and that buffer is then the folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

} // namespace

// The first field of that name wins when a request repeats it.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (core::equalsIgnoringASCIICase(field, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// The routes, options and port have no lock because they are set before the listener thread starts
// and the workers only read them.
struct CatalogueService::State {
    Options options;
    std::string startError;
    std::optional<std::filesystem::path> folder;
    std::optional<ServiceCertificates> certificates;
    std::shared_ptr<CatalogueData> sample; // loaded by start()
    std::vector<Route> routes;
    ServiceAudio audio;
    // Null while stopped; start() and stop() tell by it whether there is work to do.
    std::unique_ptr<Server> server;
    std::thread listener;
    int port = 0;

    mutable std::mutex mutex; // guards everything below
    std::condition_variable stopped;
    bool stopping = false;
    std::uint64_t waitsEnded = 0; // grows at every endWaits()
    std::size_t waiting = 0;      // the delays and stalls under way
    std::vector<RecordedRequest> requests;
    std::map<std::string, Override, std::less<>> overrides;
    std::shared_ptr<CatalogueData> catalogue; // the one served: the sample or a generated one

    void dispatch(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request);
    std::optional<Override> overrideFor(const std::string& path) const;
    bool waitUnlessStopping(std::chrono::milliseconds delay);
    void answer(const httplib::Request& request, httplib::Response& response);
    bool permits(Access access, const httplib::Request& request) const;
};

std::filesystem::path CatalogueService::defaultCatalogueFile() {
    return std::filesystem::path(ORV_TOOLS_DATA_DIR) / "catalogue.json";
}

// The table is filled once and keeps this order, in which answer() takes the first route that fits
// both path and method.
CatalogueService::CatalogueService(Options options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    addCatalogueRoutes(state_->routes);
    addSearchRoutes(state_->routes);
    addAudioRoutes(state_->routes);
    addCoverRoutes(state_->routes);
}

// The server must be down before the folder goes and State is destroyed, since its workers use
// State. The error code keeps a failed removal from throwing out of the destructor.
CatalogueService::~CatalogueService() {
    stop();
    if (state_->folder) {
        std::error_code ignored;
        std::filesystem::remove_all(*state_->folder, ignored);
    }
}

// Does nothing when already started. After stop() it may be called again: it reloads the sample,
// makes new certificates in the same folder and binds anew, while recorded requests and overrides
// stay.
bool CatalogueService::start() {
    State& s = *state_;
    if (s.server) {
        return true;
    }
    s.sample = CatalogueData::load(s.options.catalogueFile, s.startError);
    if (!s.sample) {
        return false;
    }
    {
        // Starting selects the sample again, so a generated catalogue has to be chosen after
        // start().
        std::lock_guard lock(s.mutex);
        s.catalogue = s.sample;
    }
    if (!s.folder) {
        s.folder = makeTemporaryFolder();
        if (!s.folder) {
            s.startError = "cannot make a temporary folder";
            return false;
        }
    }
    s.certificates = ServiceCertificates::generate(*s.folder, "Orvalo Local Catalogue CA", s.startError);
    if (!s.certificates) {
        return false;
    }
    auto server = std::make_unique<Server>(s.certificates->serverCertificate.c_str(),
                                           s.certificates->serverKey.c_str());
    if (!server->is_valid()) {
        s.startError = "the server certificate cannot be used";
        return false;
    }
    // The server takes ownership of the pool this returns.
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server->set_keep_alive_timeout(kKeepAliveSeconds);
    server->set_tcp_nodelay(true); // the head and the body go out as separate writes
    const auto handler = [&s](const httplib::Request& request, httplib::Response& response) {
        s.dispatch(request, response);
    };
    // All paths reach one handler, so unknown ones are recorded and can be overridden too. The
    // library passes HEAD requests to the Get handlers.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);

    // Binding here rather than on the listener thread means the port is known before a request can
    // be answered.
    s.port = server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0) {
        s.startError = "cannot listen on 127.0.0.1";
        return false;
    }
    server->enlargeBacklog();
    {
        // A previous stop() leaves this true, which would make the first delayed answer a 503.
        std::lock_guard lock(s.mutex);
        s.stopping = false;
    }
    // Stays valid for the listener thread, because stop() joins it before it destroys the server.
    Server* raw = server.get();
    s.server = std::move(server);
    s.listener = std::thread([raw] {
        // Writing to a connection that the client closed must fail with EPIPE, not end the
        // process; the workers the server starts from here inherit the blocked signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        raw->listen_after_bind();
    });
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Returning only once the accept loop runs makes isRunning() true as soon as start() succeeds.
    while (!raw->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            s.startError = "the server did not start";
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CatalogueService::stop() {
    State& s = *state_;
    if (!s.server) {
        return;
    }
    {
        // Set under the lock, so that a handler about to sleep cannot check the flag too early and
        // then miss the notification.
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    // Without this a handler in a long delay would hold up the join below until its time ran out.
    s.stopped.notify_all();
    s.server->stop();
    if (s.listener.joinable()) {
        s.listener.join();
    }
    s.server.reset();
}

bool CatalogueService::isRunning() const { return state_->server && state_->server->is_running(); }
const std::string& CatalogueService::startError() const { return state_->startError; }
int CatalogueService::port() const { return state_->port; }
std::string CatalogueService::host() const { return "127.0.0.1:" + std::to_string(state_->port); }
std::string CatalogueService::baseURL() const { return "https://" + host(); }

// Empty until start() has made certificates. The file lives in the temporary folder, so it lasts
// until the destructor.
std::filesystem::path CatalogueService::caCertificateFile() const {
    return state_->certificates ? state_->certificates->caCertificate : std::filesystem::path();
}

void CatalogueService::useGeneratedCatalogue(const GeneratedCatalogue& catalogue) {
    // Built before taking the lock, so requests are answered meanwhile. Those under way keep the
    // old catalogue through their own pointer.
    std::shared_ptr<CatalogueData> generated = CatalogueData::generate(catalogue);
    std::lock_guard lock(state_->mutex);
    state_->catalogue = std::move(generated);
}

void CatalogueService::useSampleCatalogue() {
    std::lock_guard lock(state_->mutex);
    // The same object as before, so the counts it had gathered carry on.
    state_->catalogue = state_->sample;
}

std::vector<RecordedRequest> CatalogueService::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t CatalogueService::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

std::vector<RecordedRequest> CatalogueService::requestsTo(std::string_view path) const {
    std::vector<RecordedRequest> out;
    std::lock_guard lock(state_->mutex);
    for (const auto& request : state_->requests) {
        // Compares the path without its query: "/api/v1/singles/new_releases?count=5" is found
        // under "/api/v1/singles/new_releases".
        if (request.path == path) {
            out.push_back(request);
        }
    }
    return out;
}

void CatalogueService::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

void CatalogueService::setOverride(std::string path, Override answer) {
    std::lock_guard lock(state_->mutex);
    state_->overrides[std::move(path)] = std::move(answer);
}

void CatalogueService::removeOverride(std::string_view path) {
    std::lock_guard lock(state_->mutex);
    if (const auto found = state_->overrides.find(path); found != state_->overrides.end()) {
        // Erasing by iterator works with a string_view key, which the transparent std::less<> lets
        // find() take without building a string.
        state_->overrides.erase(found);
    }
}

void CatalogueService::setAudio(std::string path, AudioAnswer answer) {
    state_->audio.set(std::move(path), std::move(answer));
}

void CatalogueService::clearAudio() { state_->audio.clear(); }

// Ends only the waits under way; they return as if their time had passed, and the answers go on. A
// wait that begins later runs its full delay.
void CatalogueService::endWaits() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->waitsEnded;
    }
    state_->stopped.notify_all();
}

// Once this counts a wait, a following endWaits() is sure to end it, as both work under the same
// lock.
std::size_t CatalogueService::waitsUnderWay() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

void CatalogueService::clearOverrides() {
    std::lock_guard lock(state_->mutex);
    state_->overrides.clear();
}

// Recording comes first, so a request shows up in requests() even while it is delayed or when its
// connection is dropped.
void CatalogueService::State::dispatch(const httplib::Request& request, httplib::Response& response) {
    record(request);
    const auto answerOverride = overrideFor(request.path);
    // A false result means the service is stopping, so the handler gives up its worker at once.
    if (answerOverride && answerOverride->delay.count() > 0 && !waitUnlessStopping(answerOverride->delay)) {
        response.status = 503;
        return;
    }
    if (answerOverride && answerOverride->dropConnection) {
        if (request.ssl != nullptr) {
            ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
        }
        return;
    }
    // The route runs even when the override replaces everything, so counters still move. An
    // override with only a status of 500 keeps the route's body.
    answer(request, response);
    if (!answerOverride) {
        return;
    }
    if (answerOverride->status) {
        response.status = *answerOverride->status;
    }
    if (answerOverride->body) {
        response.body = *answerOverride->body;
    }
    // An empty content type removes the field altogether, while an absent one leaves the route's
    // own.
    if (answerOverride->contentType) {
        response.headers.erase("Content-Type");
        if (!answerOverride->contentType->empty()) {
            response.set_header("Content-Type", *answerOverride->contentType);
        }
    }
    for (const auto& [name, value] : answerOverride->headers) {
        // set_header() adds a field rather than replacing one, so without the erase both values
        // would be sent.
        response.headers.erase(name);
        response.set_header(name, value);
    }
}

void CatalogueService::State::record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.path = request.path;
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
        // Taken from the raw target, so escapes stay as sent: "/a?x=%20" gives "x=%20".
        recorded.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isAddedByServer(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    recorded.body = request.body;
    // Locked only for the append, after the copying is done, to hold up other workers as little as
    // possible.
    std::lock_guard lock(mutex);
    requests.push_back(std::move(recorded));
}

// Returns a copy, since the caller may change or remove the override while the request still uses
// it.
std::optional<Override> CatalogueService::State::overrideFor(const std::string& path) const {
    std::lock_guard lock(mutex);
    const auto found = overrides.find(path);
    if (found == overrides.end()) {
        return std::nullopt;
    }
    return found->second;
}

// True when the delay passed or endWaits() cut it short, false when the service is stopping. The
// lock is released during the sleep.
bool CatalogueService::State::waitUnlessStopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // Comparing with the count at the start, instead of a flag, needs no reset and ignores earlier
    // endWaits() calls.
    const std::uint64_t ended = waitsEnded;
    ++waiting;
    stopped.wait_for(lock, delay, [this, ended] { return stopping || waitsEnded != ended; });
    --waiting;
    return !stopping;
}

// A path that fits a route under another method gives 405, and one that fits none gives 404.
// Access is checked after the method, so a wrong method gets 405 even without a credential.
void CatalogueService::State::answer(const httplib::Request& request, httplib::Response& response) {
    const bool head = request.method == "HEAD";
    bool pathKnown = false;
    for (const auto& route : routes) {
        std::smatch match;
        if (!std::regex_match(request.path, match, route.path)) {
            continue;
        }
        pathKnown = true;
        if (route.method != request.method && !(head && route.method == "GET")) {
            continue;
        }
        if (!permits(route.access, request)) {
            if (route.access == Access::catalogueCredential) {
                response.set_header("WWW-Authenticate", "Basic realm=\"Orvalo Catalogue\"");
                sendJSON(response, 401, nlohmann::json{{"error", "HTTP Basic: Access denied."}});
            } else {
                sendJSON(response, 401,
                         nlohmann::json{{"error", "You need to sign in or sign up before continuing."}});
            }
            return;
        }
        std::shared_ptr<CatalogueData> served;
        {
            std::lock_guard lock(mutex);
            // This reference keeps the catalogue alive until the handler returns, even if another
            // one is chosen meanwhile.
            served = catalogue;
        }
        // Handlers get the interruptible wait, so that their stalls also end with stop() and
        // endWaits().
        ServiceContext context{*served, "127.0.0.1:" + std::to_string(port), audio,
                               [this](std::chrono::milliseconds d) { return waitUnlessStopping(d); }};
        route.handle(request, response, match, context);
        return;
    }
    if (pathKnown) {
        sendJSON(response, 405, nlohmann::json{{"error", "Method not allowed"}});
    } else {
        sendJSON(response, 404, nlohmann::json{{"error", "Not found"}});
    }
}

bool CatalogueService::State::permits(Access access, const httplib::Request& request) const {
    switch (access) {
    case Access::open:
        return true;
    case Access::catalogueCredential: {
        // A missing field reads as an empty string, which has no space and is refused below.
        const std::string field = request.get_header_value("Authorization");
        const auto space = field.find(' ');
        if (space == std::string::npos || !core::equalsIgnoringASCIICase(field.substr(0, space), "Basic")) {
            return false;
        }
        const std::string credential =
            decodeBase64(core::trimWhitespace(std::string_view(field).substr(space + 1)));
        // "Basic YTpi" decodes to "a:b" and fits the user name "a" with the password "b". An empty
        // configured password refuses everyone.
        return !options.password.empty() && credential == options.username + ":" + options.password;
    }
    case Access::searchToken:
        // An empty configured token refuses everyone, so a bare "auth_token=" cannot match it.
        return !options.searchToken.empty() && request.has_param("auth_token") &&
               request.get_param_value("auth_token") == options.searchToken;
    }
    return false;
}

void sendJSON(httplib::Response& response, int status, const nlohmann::json& value) {
    response.status = status;
    // dump() throws when a string in the value is not valid UTF-8.
    response.set_content(value.dump(), "application/json; charset=utf-8");
}

} // namespace tools
