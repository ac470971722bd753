#include "net/ConnectionRedirects.h"

#include "core/Platform.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace net {

namespace {

// libcurl keeps the list a handle is given without copying it, so each distinct setting's list is
// made once and kept for the rest of the process.
curl_slist* listFor(const std::vector<std::string>& redirects) {
    static std::mutex mutex;
    // Never destroyed: handles may still use a list while the process exits.
    static auto* lists = new std::map<std::vector<std::string>, curl_slist*>;
    std::lock_guard lock(mutex);
    auto [it, added] = lists->try_emplace(redirects, nullptr);
    if (added) {
        for (const auto& entry : redirects) {
            it->second = curl_slist_append(it->second, entry.c_str());
        }
    }
    return it->second;
}

} // namespace

void applyConnectionRedirects(CURL* easy) {
    const std::vector<std::string> redirects = core::Platform::connectionRedirects();
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, redirects.empty() ? nullptr : listFor(redirects));
}

} // namespace net
