#pragma once

// The TLS identity of the local catalogue service for one run: a certificate authority and a
// server certificate for 127.0.0.1 (and localhost) signed by it, generated with the openssl
// command into a folder the caller owns. Nothing of it is kept beyond that folder. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace tools {

struct ServiceCertificates {
    std::filesystem::path caCertificate;     // PEM; what clients trust
    std::filesystem::path serverCertificate; // PEM, signed by the authority
    std::filesystem::path serverKey;         // PEM private key of the server certificate

    // Generates a fresh authority (named commonName) and server certificate in folder. Nothing,
    // with the reason in error, when openssl is missing or fails.
    static std::optional<ServiceCertificates> generate(const std::filesystem::path& folder,
                                                       const std::string& commonName, std::string& error);
};

} // namespace tools
