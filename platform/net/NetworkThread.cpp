/*
 * Runs HTTP transfers on one thread around a libcurl multi handle. Callers leave transfers in two
 * lists under mutex_ and wake the loop in run(), which takes the lists over, lets Engine add or
 * cancel, drives libcurl and finishes what is done. For each transfer Engine keeps an Active,
 * whose address libcurl hands back to the header and body callbacks. A response is reported to the
 * transfer once, before its first body bytes or at the end if it had none, and didFinish() comes
 * last.
 */
#include "net/NetworkThread.h"

#include "net/ConnectionRedirects.h"

#include "core/RunLoop.h"

#include "net/Transfer.h"
#include "net/TrustStore.h"

#include "core/Strings.h"

#include <algorithm>
#include <cassert>
#include <csignal>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <pthread.h>

namespace net {

namespace {

// One redirect more than this ends the transfer with a libcurl error that codeForTransferResult()
// maps to transferFailed.
constexpr long kMaxRedirects = 20;
// The longest the loop sleeps with nothing to do; start(), cancel() and stop() cut the wait short
// with curl_multi_wakeup().
constexpr int kPollMilliseconds = 1000;

// Every NetworkThread constructor calls this. call_once makes a second caller wait until the first
// has finished the global set-up, which has to come before other libcurl calls.
void initialiseLibcurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Groups libcurl's results into the codes callers can act on. What is not listed, such as a
// timeout, too many redirects or a callback that aborted the transfer, becomes transferFailed;
// finish() also stores the raw result in the error.
Error::Code codeForTransferResult(CURLcode result) {
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Error::Code::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Error::Code::cannotConnectToHost;
    case CURLE_PEER_FAILED_VERIFICATION:
        return Error::Code::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return Error::Code::secureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Error::Code::networkConnectionLost;
    default:
        return Error::Code::transferFailed;
    }
}

bool isValidFieldText(std::string_view text) {
    // The length 3 is given because the set ends in a NUL character, which a plain C string would
    // drop. A line break in a value would start a new header line, and a NUL would cut the line
    // short in curl_slist_append().
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Stricter than the value check: a colon or blank would end the name early. configure() applies it
// to custom methods too.
bool isValidFieldName(std::string_view name) {
    return !name.empty() && isValidFieldText(name) && name.find_first_of(": \t") == std::string_view::npos;
}

} // namespace

// Everything below lives on the network thread once it has started.
struct NetworkThread::Engine {
    // Held by unique_ptr and never moved itself: libcurl keeps its address as callback data and
    // that of errorBuffer, so both must stay put until the easy handle is cleaned up.
    struct Active {
        std::shared_ptr<Transfer> transfer;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::vector<HTTPHeaders::Field> head; // the fields of the latest response head so far
        // Set by the first report(), so that later body chunks and finish() do not announce the
        // response again.
        bool reported = false;
        // Starts empty; finish() takes an empty buffer to mean that libcurl left no detailed text.
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };

    CURLM* multi = nullptr;
    // Holds just the transfers that were added to multi. An entry is taken out before its
    // didFinish() is called.
    std::map<CURL*, std::unique_ptr<Active>> active;

    ~Engine() { assert(active.empty()); }

    void add(const std::shared_ptr<Transfer>& transfer, NetworkThread& thread);
    void finish(CURL* easy, CURLcode result, NetworkThread& thread);
    void cancel(const std::shared_ptr<Transfer>& transfer, NetworkThread& thread);
    void cancelAll(NetworkThread& thread);

    std::optional<Error> configure(Active& a, const HTTPRequest& request);
    std::optional<Error> configureTrust(Active& a, const HTTPRequest& request);
    void release(Active& a);

    static void report(Active& a);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onBody(char* data, size_t size, size_t count, void* user);
};

NetworkThread::NetworkThread() : engine_(std::make_unique<Engine>()) {
    processing_.setName(kProcessingThreadName);
    initialiseLibcurlOnce();
    engine_->multi = curl_multi_init();
    // A pooled TLS connection that the server has closed while it lay idle looks alive to libcurl
    // (the server's closing alert reads as data); a request sent on it fails and libcurl sends it
    // again on the next pooled connection, at most kLibcurlRetries times. Keeping fewer idle
    // connections than that means the last try always goes out on a fresh one, however many a
    // burst of transfers left behind.
    constexpr long kLibcurlRetries = 5;
    curl_multi_setopt(engine_->multi, CURLMOPT_MAXCONNECTS, kLibcurlRetries - 1);
    // Started last, since run() uses the multi handle at once.
    thread_ = std::thread([this] { run(); });
}

// The order matters: stop() joins the thread after it has cancelled and removed its easy handles,
// only then may the multi handle go, and the wait at the end covers work that the last transfers
// put on the processing queue.
NetworkThread::~NetworkThread() {
    assert(!isCurrentThread());
    stop();
    curl_multi_cleanup(engine_->multi);
    engine_.reset();
    processing_.waitUntilAllOperationsAreFinished();
}

void NetworkThread::stop() {
    assert(!isCurrentThread());
    // After the first stop() the thread is no longer joinable, so the destructor may call this
    // again after stopShared().
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(engine_->multi);
    thread_.join();
}

namespace {
// The shared instance, weakly; kept for the whole process (threads may ask while it exits).
struct SharedInstance {
    std::mutex mutex;
    std::weak_ptr<NetworkThread> current;
};
SharedInstance& sharedInstance() {
    static auto* instance = new SharedInstance;
    return *instance;
}
} // namespace

// The lock is held only while the pointer is copied. Holding it during stop() could deadlock: the
// join waits for the network thread, and a callback there that calls shared() would wait for the
// lock.
void NetworkThread::stopShared() {
    std::shared_ptr<NetworkThread> thread;
    {
        std::lock_guard lock(sharedInstance().mutex);
        thread = sharedInstance().current.lock();
    }
    if (thread) {
        thread->stop();
        thread->processing_.waitUntilAllOperationsAreFinished();
    }
}

std::shared_ptr<NetworkThread> NetworkThread::shared() {
    auto& mutex = sharedInstance().mutex;
    auto& current = sharedInstance().current;
    // Held while a new instance is built as well, so two first callers cannot each make one. Once
    // the last holder has let go, current is expired and the next call builds a new instance.
    std::lock_guard lock(mutex);
    if (auto thread = current.lock()) {
        return thread;
    }
    // The last holder may let go on the network thread itself or on a processing worker (a finished
    // transfer's last reference): the thread cannot join itself nor wait for its own queue, so a
    // holder that is not the main thread hands the destruction to the main run loop. A process
    // that has stopped its loop ends with the thread idle, as it ends every other thread.
    std::shared_ptr<NetworkThread> thread(new NetworkThread(), [](NetworkThread* t) {
        if (core::isMainThread()) {
            delete t;
        } else {
            // The unique_ptr sits in a shared_ptr because a lambda that captured it directly could
            // not be copied.
            auto owned = std::make_shared<std::unique_ptr<NetworkThread>>(t);
            core::RunLoop::main().post([owned] { owned->reset(); });
        }
    });
    current = thread;
    return thread;
}

void NetworkThread::start(std::shared_ptr<Transfer> transfer) {
    assert(transfer);
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    // Wakes the loop after the lock is released. A wakeup that arrives while the loop is not
    // polling is not lost: it makes the next curl_multi_poll() return at once.
    curl_multi_wakeup(engine_->multi);
}

// Only queues the request; the transfer learns of it through didFinish() on the network thread. If
// it completes before the loop gets here, Engine::cancel() no longer finds it and does nothing.
void NetworkThread::cancel(const std::shared_ptr<Transfer>& transfer) {
    {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(transfer);
    }
    curl_multi_wakeup(engine_->multi);
}

void NetworkThread::run() {
    // A write to a connection the peer has closed must fail with EPIPE here, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    Engine& engine = *engine_;
    for (;;) {
        std::vector<std::shared_ptr<Transfer>> incoming;
        std::vector<std::shared_ptr<Transfer>> cancelled;
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            incoming.swap(incoming_);
            cancelled.swap(cancelled_);
            stopping = stopping_;
        }
        // Additions come before cancellations: a transfer started and cancelled within the same
        // turn must already be in active, or its cancellation would find nothing and the transfer
        // would run on.
        for (const auto& transfer : incoming) {
            engine.add(transfer, *this);
        }
        for (const auto& transfer : cancelled) {
            engine.cancel(transfer, *this);
        }
        // Checked after the additions, so transfers taken over in this last turn are cancelled
        // with the others and still get their didFinish().
        if (stopping) {
            engine.cancelAll(*this);
            return;
        }
        int running = 0;
        // Does what can be done without blocking, calling onHeader() and onBody() on the way.
        curl_multi_perform(engine.multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(engine.multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                // Handle and result are passed by value, as finish() removes the handle from multi
                // and the message does not outlive that.
                engine.finish(message->easy_handle, message->data.result, *this);
            }
        }
        curl_multi_poll(engine.multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

// Sets up one transfer and hands it to libcurl. If a step fails, the Active never enters the map:
// it is released here and didFinish() gets the error, so the transfer hears of its end on this
// path too.
void NetworkThread::Engine::add(const std::shared_ptr<Transfer>& transfer, NetworkThread& thread) {
    auto a = std::make_unique<Active>();
    a->transfer = transfer;
    a->easy = curl_easy_init();
    std::optional<Error> error;
    if (a->easy == nullptr) {
        error = Error{Error::Code::transferFailed, "The transfer could not be set up.",
                      transfer->request().url.absoluteString()};
    } else {
        error = configure(*a, transfer->request());
    }
    if (!error && curl_multi_add_handle(multi, a->easy) != CURLM_OK) {
        error = Error{Error::Code::transferFailed, "The transfer could not be started.",
                      transfer->request().url.absoluteString()};
    }
    if (error) {
        release(*a);
        transfer->didFinish(std::move(error), thread);
        return;
    }
    // The map key is the handle, which is how finish() finds the entry from a libcurl message.
    CURL* easy = a->easy;
    active.emplace(easy, std::move(a));
}

// Translates the request into easy handle options, or returns the error that keeps it from being
// sent. It may return halfway; add() then releases the handle and the header list built so far.
std::optional<Error> NetworkThread::Engine::configure(Active& a, const HTTPRequest& request) {
    const std::string& url = request.url.absoluteString();
    // Lowercased so that "HTTPS" is accepted like "https".
    const auto scheme = core::asciiLowercase(request.url.scheme());
    if (!request.url.hasAuthority() || request.url.host().empty() ||
        (scheme != "https" && scheme != "http")) {
        return Error{Error::Code::badURL, "unsupported URL", url};
    }
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isValidFieldName(name) || !isValidFieldText(value)) {
            return Error{Error::Code::badURL, "The request holds a header field that cannot be sent.", url};
        }
        // libcurl reads "Name:" with nothing after it as an order to leave the field out; "Name;"
        // sends it with an empty value. So X-Tag with value "" becomes "X-Tag;", and with "a" it
        // becomes "X-Tag: a".
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        a.headers = curl_slist_append(a.headers, line.c_str());
    }
    // Of libcurl's own fields only "Host" (and "Accept: */*" when the request names no Accept)
    // stay: no "Expect: 100-continue" and no form type on bodies that do not say they are forms.
    a.headers = curl_slist_append(a.headers, "Expect:");
    if (!request.headers.contains("Content-Type")) {
        a.headers = curl_slist_append(a.headers, "Content-Type:");
    }

    CURL* easy = a.easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &a);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a.errorBuffer);
    // Keeps libcurl from using signals, which would affect the whole process; run() blocks SIGPIPE
    // for this thread itself.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // libcurl does not copy the list, so it has to live until the easy handle is cleaned up.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, a.headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a);
    // The first option opens a new connection instead of taking a pooled one, the second closes it
    // afterwards instead of pooling it.
    if (request.connection == ConnectionUse::fresh) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }

    const std::string& method = request.method;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method.empty() || !isValidFieldName(method)) {
            return Error{Error::Code::badURL, "The request's method cannot be sent.", url};
        }
        // A POST comes here even with an empty body and sends size 0. The size is given explicitly
        // because libcurl would otherwise measure the body up to its first NUL byte.
        if (method == "POST" || !request.body.empty()) {
            // The body stays alive in the transfer's request for as long as the transfer runs.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        // Setting the body makes the request a POST, and without one it is a GET; this replaces
        // the method word. A PUT with a body is sent as a POST renamed PUT, a DELETE without one
        // as a GET renamed DELETE.
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }
    return configureTrust(a, request);
}

std::optional<Error> NetworkThread::Engine::configureTrust(Active& a, const HTTPRequest& request) {
    applyConnectionRedirects(a.easy);
    if (auto reason = TrustStore::configure(a.easy)) {
        return Error{Error::Code::trustedCAFileUnreadable, std::move(*reason), request.url.absoluteString()};
    }
    return std::nullopt;
}

// The handle goes before the list it points to. Both pointers are cleared, and a handle that was
// never created is skipped, so add() can call this after any failed step.
void NetworkThread::Engine::release(Active& a) {
    if (a.easy != nullptr) {
        curl_easy_cleanup(a.easy);
        a.easy = nullptr;
    }
    curl_slist_free_all(a.headers);
    a.headers = nullptr;
}

// Builds the response from the collected head and gives it to the transfer, the first time only.
// It reads the status and URL from the easy handle, so it must run before release().
void NetworkThread::Engine::report(Active& a) {
    if (a.reported) {
        return;
    }
    a.reported = true;
    HTTPResponse response;
    long status = 0;
    curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    for (const auto& [name, value] : a.head) {
        response.headers.add(name, value);
    }
    char* effective = nullptr;
    curl_easy_getinfo(a.easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr) {
        // The URL of the last request made, which differs from the one asked for after a redirect.
        response.url = URL::parse(effective);
    }
    a.transfer->didReceiveResponse(response);
}

// libcurl calls this once per header line, status lines and the closing blank line included.
// Returning anything but the full length aborts the transfer; the catch does that because an
// exception must not pass through libcurl's C code.
size_t NetworkThread::Engine::onHeader(char* data, size_t size, size_t count, void* user) {
    auto& a = *static_cast<Active*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    try {
        if (line.rfind("HTTP/", 0) == 0) {
            a.head.clear(); // a new response (after an interim one or a redirect)
        } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!a.head.empty()) {
                // A folded line continues the previous field, joined by one space.
                a.head.back().second += ' ';
                a.head.back().second += core::trimWhitespace(line);
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            a.head.emplace_back(core::trimWhitespace(line.substr(0, colon)),
                                core::trimWhitespace(line.substr(colon + 1)));
        }
    } catch (...) {
        return 0;
    }
    return length;
}

size_t NetworkThread::Engine::onBody(char* data, size_t size, size_t count, void* user) {
    auto& a = *static_cast<Active*>(user);
    const size_t length = size * count;
    try {
        // Before the data, so that the transfer knows the response when its first bytes arrive.
        // Bodies of redirects being followed are not passed here by libcurl.
        report(a);
        // A transfer that refuses the data ends here: returning 0 makes libcurl stop with a write
        // error, which finish() reports as transferFailed.
        if (!a.transfer->didReceiveData(std::string_view(data, length))) {
            return 0;
        }
    } catch (...) {
        return 0;
    }
    return length;
}

void NetworkThread::Engine::finish(CURL* easy, CURLcode result, NetworkThread& thread) {
    const auto found = active.find(easy);
    if (found == active.end()) {
        return;
    }
    // The Active is moved out and kept to the end of the function, as the steps below still need
    // its handle, error text and transfer.
    std::unique_ptr<Active> a = std::move(found->second);
    active.erase(found);
    curl_multi_remove_handle(multi, easy);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A status of 0 means that no response head came, for example when the host could not be
    // resolved; the transfer then gets only didFinish(). Otherwise this reports responses without
    // a body, such as the answer to a HEAD.
    if (status > 0) {
        report(*a);
    }
    std::optional<Error> error;
    if (result != CURLE_OK) {
        error = Error{codeForTransferResult(result),
                      a->errorBuffer[0] != '\0' ? std::string(a->errorBuffer) : curl_easy_strerror(result),
                      a->transfer->request().url.absoluteString(), static_cast<int>(status),
                      static_cast<int>(result)};
    }
    release(*a);
    a->transfer->didFinish(std::move(error), thread);
}

// Searches by transfer, since callers do not know the easy handle. The response is not reported
// here: if no body bytes had come, the transfer hears only of the cancellation.
void NetworkThread::Engine::cancel(const std::shared_ptr<Transfer>& transfer, NetworkThread& thread) {
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](const auto& entry) { return entry.second->transfer == transfer; });
    if (found == active.end()) {
        return; // finished already
    }
    std::unique_ptr<Active> a = std::move(found->second);
    active.erase(found);
    curl_multi_remove_handle(multi, a->easy);
    release(*a);
    a->transfer->didFinish(
        Error{Error::Code::cancelled, "cancelled", transfer->request().url.absoluteString()}, thread);
}

void NetworkThread::Engine::cancelAll(NetworkThread& thread) {
    while (!active.empty()) {
        // A copy, because cancel() takes the entry out of the map. Each round removes one entry,
        // which ends the loop.
        const auto transfer = active.begin()->second->transfer;
        cancel(transfer, thread);
    }
}

} // namespace net
