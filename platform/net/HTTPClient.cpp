/*
 * Turns a path and parameters into a request and starts it on the shared network thread. getPath
 * and postPath take the same route: requestWithMethod copies the default headers and places the
 * parameters, the operation receives the request and both handlers, and enqueueing starts it. The
 * default headers are the state that may change after construction, so they are read and written
 * under the mutex. A URL that cannot be formed raises no error here; it stays empty and the
 * request fails later.
 */
#include "net/HTTPClient.h"

#include "net/NetworkThread.h"
#include "net/ParameterEncoding.h"

#include "core/Platform.h"
#include "core/Strings.h"

#include <cmath>
#include <cstdio>

namespace net {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";

bool parametersGoInQuery(std::string_view method) {
    return method == "GET" || method == "HEAD" || method == "DELETE";
}

// A language tag that can stand in a header field: visible ASCII without the list separators.
bool isUsableLanguage(std::string_view language) {
    if (language.empty()) {
        return false;
    }
    for (const char c : language) {
        // Where char is signed, bytes above 127 are negative and fail the first test; where it is
        // unsigned, they fail the second.
        if (c <= ' ' || c > '~' || c == ',' || c == ';') {
            return false;
        }
    }
    return true;
}

// Resolving a relative path drops whatever follows the base's last slash: "users" against "/v1"
// gives "/users", against "/v1/" it gives "/v1/users". An empty path is left alone, and so is a
// URL that cannot be rebuilt.
URL withTrailingSlash(const URL& url) {
    const auto path = url.path();
    if (path.empty() || path.back() == '/') {
        return url;
    }
    return url.withPath(std::string(path) + "/").value_or(url);
}

} // namespace

// Does not test the base URL; create() does that first. The headers are set without the lock
// because no other thread can know the object yet.
HTTPClient::HTTPClient(const URL& baseURL)
    : baseURL_(withTrailingSlash(baseURL)), thread_(NetworkThread::shared()) {
    defaultHeaders_.set("User-Agent", userAgentHeaderValue());
    if (const auto languages = acceptLanguageHeaderValue()) {
        defaultHeaders_.set("Accept-Language", *languages);
    }
}

HTTPClient::~HTTPClient() = default;

std::shared_ptr<HTTPClient> HTTPClient::create(std::string_view baseURL) {
    const auto url = URL::parse(baseURL);
    if (!url || !isUsableBaseURL(*url)) {
        return nullptr;
    }
    return std::make_shared<HTTPClient>(*url);
}

bool HTTPClient::isUsableBaseURL(const URL& url) {
    const auto scheme = core::asciiLowercase(url.scheme());
    return (scheme == "https" || scheme == "http") && url.hasAuthority() && !url.host().empty();
}

void HTTPClient::setDefaultHeader(std::string_view name, std::optional<std::string_view> value) {
    std::lock_guard lock(mutex_);
    if (value) {
        defaultHeaders_.set(name, *value);
    } else {
        defaultHeaders_.remove(name);
    }
}

std::optional<std::string> HTTPClient::defaultValueForHeader(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return defaultHeaders_.value(name);
}

HTTPHeaders HTTPClient::defaultHeaders() const {
    std::lock_guard lock(mutex_);
    return defaultHeaders_;
}

void HTTPClient::setAuthorizationHeader(std::string_view username, std::string_view password) {
    std::string credential(username);
    credential += ':';
    credential += password;
    // Goes through setDefaultHeader, which takes the lock, so the mutex must not be held here.
    setDefaultHeader("Authorization", "Basic " + base64Encode(credential));
}

void HTTPClient::clearAuthorizationHeader() { setDefaultHeader("Authorization", std::nullopt); }

HTTPRequest HTTPClient::requestWithMethod(std::string_view method, std::string_view path,
                                          const Parameters& parameters) const {
    HTTPRequest request;
    request.method = std::string(method);
    // A copy made under the lock: later changes to the defaults do not reach a request already
    // built.
    request.headers = defaultHeaders();
    auto url = URL::parse(path, baseURL_);
    if (!url) {
        return request; // the empty URL: the request fails as a bad URL
    }
    if (!parameters.empty()) {
        const std::string encoded = queryStringFromParameters(parameters);
        if (parametersGoInQuery(method)) {
            // A path "list?a=1" with the parameter b=2 ends up with the query "a=1&b=2".
            const std::string query = url->hasQuery() ? std::string(url->query()) + "&" + encoded : encoded;
            url = url->withQuery(query);
        } else {
            // Set after the defaults were copied, so it replaces a default "Content-Type" when
            // there are parameters for the body.
            request.headers.set("Content-Type", kFormContentType);
            request.body = encoded;
        }
    }
    if (url) {
        request.url = *url;
    }
    return request;
}

std::shared_ptr<JSONRequestOperation>
HTTPClient::JSONRequestOperationWithRequest(HTTPRequest request, JSONSuccess success, Failure failure) const {
    auto operation = JSONRequestOperation::create(std::move(request));
    operation->setCompletionBlock(std::move(success), std::move(failure));
    return operation;
}

void HTTPClient::enqueueHTTPRequestOperation(const std::shared_ptr<HTTPRequestOperation>& operation) {
    operation->start(thread_);
}

std::shared_ptr<JSONRequestOperation> HTTPClient::getPath(std::string_view path, const Parameters& parameters,
                                                          JSONSuccess success, Failure failure,
                                                          ConnectionUse connection) {
    auto request = requestWithMethod("GET", path, parameters);
    // Has to be set before the request is moved into the operation.
    request.connection = connection;
    auto operation =
        JSONRequestOperationWithRequest(std::move(request), std::move(success), std::move(failure));
    enqueueHTTPRequestOperation(operation);
    return operation;
}

std::shared_ptr<JSONRequestOperation> HTTPClient::postPath(std::string_view path,
                                                           const Parameters& parameters, JSONSuccess success,
                                                           Failure failure, ConnectionUse connection) {
    auto request = requestWithMethod("POST", path, parameters);
    request.connection = connection;
    auto operation =
        JSONRequestOperationWithRequest(std::move(request), std::move(success), std::move(failure));
    enqueueHTTPRequestOperation(operation);
    return operation;
}

std::string userAgentHeaderValue() {
    double scale = core::Platform::screenScale();
    // A scale that is not finite or not positive would give a meaningless field, so 1.00 is sent
    // instead.
    if (!std::isfinite(scale) || scale <= 0.0) {
        scale = 1.0;
    }
    const std::string head = core::Platform::executableName() + "/" + core::Platform::bundleVersion() + " (" +
                             core::Platform::deviceModel() + "; iOS " + core::Platform::systemVersion() +
                             "; Scale/";
    char number[32];
    std::snprintf(number, sizeof number, "%0.2f", scale);
    return head + number + ")";
}

// Weights fall by a tenth per accepted language, and the list stops at 0.5, so it has at most six
// entries. For "en", "" and "fr" the result is "en;q=1, fr;q=0.9".
std::optional<std::string> acceptLanguageHeaderValue() {
    std::string out;
    std::size_t index = 0;
    for (const auto& language : core::Platform::preferredLanguages()) {
        if (!isUsableLanguage(language)) {
            continue;
        }
        // Single precision on purpose: the sixth entry's q is exactly 0.5 and ends the list.
        const float q = 1.0f - static_cast<float>(index) * 0.1f;
        char weight[32];
        // One significant digit hides the rounding of the float and prints the first weight as
        // "1", not "1.0".
        std::snprintf(weight, sizeof weight, ";q=%0.1g", static_cast<double>(q));
        if (!out.empty()) {
            out += ", ";
        }
        out += language;
        out += weight;
        // Counts accepted languages only, so a skipped one leaves no gap in the weights.
        ++index;
        if (q <= 0.5f) {
            break;
        }
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes above 127 from being sign-extended over their
        // neighbours' bits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes remain, and the missing ones count as zero bits. "Ma" gives 19, 22 and 4,
    // hence "TWE="; "M" alone gives 19 and 16, hence "TQ==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace net
