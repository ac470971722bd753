#include "net/TrustStore.h"

#include "core/Files.h"
#include "core/Platform.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <mutex>

namespace net {

namespace {

constexpr const char* kUnreadable = "The trusted certificate authority file cannot be read.";
constexpr const char* kNoCertificate = "The trusted certificate authority file holds no certificate.";

// Where libcurl was built to find the system's authorities.
struct SystemAuthorities {
    std::string folder; // hashed certificates; empty when libcurl knows none
    std::string bundle; // used only without a folder
};

SystemAuthorities findSystemAuthorities() {
    SystemAuthorities found;
    CURL* probe = curl_easy_init();
    if (probe == nullptr) {
        return found;
    }
    char* folder = nullptr;
    char* bundle = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    std::error_code ignored;
    if (folder != nullptr && std::filesystem::is_directory(folder, ignored)) {
        found.folder = folder;
    } else if (bundle != nullptr) {
        found.bundle = bundle;
    }
    curl_easy_cleanup(probe);
    return found;
}

// What identifies the extra file a store was built from.
struct ExtraFile {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const ExtraFile&) const = default;
};

struct Shared {
    std::mutex mutex; // guards everything below
    std::optional<SystemAuthorities> system;
    X509_STORE* store = nullptr; // one reference held here
    std::optional<ExtraFile> extra;
    std::string extraCertificates; // the extra file's text, as the store holds it
};

// Lives for the whole process: a connection on another thread may still be set up while the
// process ends.
Shared& shared() {
    static Shared* state = new Shared;
    return *state;
}

std::optional<ExtraFile> describe(const std::filesystem::path& path) {
    std::error_code ec;
    ExtraFile file{path, std::filesystem::file_size(path, ec), {}};
    if (ec) {
        return std::nullopt;
    }
    file.modified = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return file;
}

// A new store with the system's authorities and the extra ones in text; nothing (and why) when the
// text holds no certificate.
X509_STORE* buildStore(const SystemAuthorities& system, const std::string* extra, std::string& error) {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        error = "The certificate store cannot be made.";
        return nullptr;
    }
    // As libcurl sets up its own stores: an authority in the store may end a chain.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    if (!system.folder.empty()) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
        if (lookup != nullptr) {
            X509_LOOKUP_add_dir(lookup, system.folder.c_str(), X509_FILETYPE_PEM);
        }
    } else if (!system.bundle.empty()) {
        X509_STORE_load_file(store, system.bundle.c_str());
    }
    if (extra != nullptr) {
        int added = 0;
        BIO* bio = BIO_new_mem_buf(extra->data(), static_cast<int>(extra->size()));
        while (bio != nullptr) {
            X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            if (certificate == nullptr) {
                break;
            }
            added += X509_STORE_add_cert(store, certificate) == 1 ? 1 : 0;
            X509_free(certificate);
        }
        BIO_free(bio);
        if (added == 0) {
            X509_STORE_free(store);
            store = nullptr;
            error = kNoCertificate;
        }
    }
    // What OpenSSL noted while reading (the end of the PEM text, files missing from the folder)
    // must not be taken for the error of a later connection on this thread.
    ERR_clear_error();
    return store;
}

// The current store with a reference for the caller, and the extra certificates it holds; nothing
// (and why) when the extra file cannot be used.
X509_STORE* acquire(std::string* extraCertificates, std::string& error) {
    const auto extraPath = core::Platform::extraTrustedCAFile();
    std::optional<ExtraFile> extra;
    if (extraPath) {
        extra = describe(*extraPath);
        if (!extra) {
            error = kUnreadable;
            return nullptr;
        }
    }
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.store == nullptr || s.extra != extra) {
        if (!s.system) {
            s.system = findSystemAuthorities();
        }
        std::string text;
        if (extra) {
            auto read = core::readFile(extra->path);
            if (!read) {
                error = kUnreadable;
                return nullptr;
            }
            text = std::move(*read);
        }
        X509_STORE* fresh = buildStore(*s.system, extra ? &text : nullptr, error);
        if (fresh == nullptr) {
            return nullptr;
        }
        if (s.store != nullptr) {
            X509_STORE_free(s.store); // connections made with it keep their own references
        }
        s.store = fresh;
        s.extra = extra;
        s.extraCertificates = std::move(text);
    }
    X509_STORE_up_ref(s.store);
    if (extraCertificates != nullptr) {
        *extraCertificates = s.extraCertificates;
    }
    return s.store;
}

// libcurl's SSL context callback: every connection verifies against the shared store.
CURLcode useSharedStore(CURL* /*easy*/, void* context, void* /*user*/) {
    std::string error;
    X509_STORE* store = acquire(nullptr, error);
    if (store == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(context), store); // takes the reference
    return CURLE_OK;
}

} // namespace

std::optional<std::string> TrustStore::configure(CURL* easy) {
    std::string extra;
    std::string error;
    X509_STORE* store = acquire(&extra, error);
    if (store == nullptr) {
        return error;
    }
    X509_STORE_free(store); // each connection takes its own reference when it is set up
    // libcurl reads no CA file or folder of its own (nor keeps a cache of them): the callback puts
    // the shared store in place. The extra authority still goes to libcurl as a CA blob, which it
    // compares when it picks a pooled connection or a TLS session to resume, so that neither
    // outlives a change of what is trusted.
    bool ok = curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useSharedStore) == CURLE_OK;
    if (ok && !extra.empty()) {
        curl_blob blob{extra.data(), extra.size(), CURL_BLOB_COPY};
        ok = curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
    }
    if (!ok) {
        return std::string("The transfer library cannot verify servers against the certificate store.");
    }
    return std::nullopt;
}

} // namespace net
