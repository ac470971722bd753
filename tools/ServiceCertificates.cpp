/*
 * Creates a short-lived certificate authority and a server certificate signed by it, by running
 * the openssl command three times. generate writes the extensions file, builds the three argument
 * lists and passes them in turn to runOpenSSL, which blocks until each child process ends. The
 * steps communicate through files in the folder, so their order matters: signing reads what the
 * first two wrote. The first failure stops the sequence and leaves its reason in error.
 */
#include "tools/ServiceCertificates.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tools {

namespace {

// Runs openssl with args, its output discarded; answers whether it exited with status 0.
bool runOpenSSL(const std::vector<std::string>& args, std::string& error) {
    std::vector<char*> argv;
    std::vector<std::string> storage;
    // The argv entries point into these strings, so they are taken only once storage is complete;
    // a later reallocation would leave them dangling.
    storage.reserve(args.size() + 1);
    storage.push_back("openssl");
    storage.insert(storage.end(), args.begin(), args.end());
    for (auto& arg : storage) {
        argv.push_back(arg.data());
    }
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With empty input, openssl cannot sit waiting for an answer at a prompt.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself rather than setting errno.
    if (spawned != 0) {
        error = std::string("cannot run openssl: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; giving up would leave the child
    // unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for openssl";
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Names the subcommand, as in "openssl req failed", so args must not be empty.
        error = "openssl " + args.front() + " failed";
        return false;
    }
    return true;
}

std::string randomSerial() {
    std::random_device random;
    char text[32];
    // Clearing the top bit of the first half keeps the 64-bit serial number from reading as
    // negative; the first half is at most 0x7fffffff.
    std::snprintf(text, sizeof text, "0x%08x%08x", random() & 0x7fffffffu, random());
    return text;
}

} // namespace

std::optional<ServiceCertificates> ServiceCertificates::generate(const std::filesystem::path& folder,
                                                                 const std::string& commonName,
                                                                 std::string& error) {
    const auto caKey = folder / "ca-key.pem";
    const auto request = folder / "server.csr";
    const auto extensions = folder / "server-extensions.cnf";
    ServiceCertificates out{folder / "ca.pem", folder / "server.pem", folder / "server-key.pem"};
    {
        // The inner block closes the file, and so flushes it, before openssl reads it.
        std::ofstream file(extensions);
        file << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n";
        if (!file) {
            error = "cannot write " + extensions.string();
            return std::nullopt;
        }
    }
    // Shared by both key-making commands: a P-256 key, written without a passphrase because nobody
    // is there to type one.
    const std::vector<std::string> ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes"};
    std::vector<std::string> makeCA{"req", "-x509"};
    makeCA.insert(makeCA.end(), ecKey.begin(), ecKey.end());
    makeCA.insert(makeCA.end(), {"-keyout", caKey.string(), "-out", out.caCertificate.string(), "-days", "2",
                                 "-subj", "/CN=" + commonName, "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> makeRequest{"req"};
    makeRequest.insert(makeRequest.end(), ecKey.begin(), ecKey.end());
    makeRequest.insert(makeRequest.end(), {"-keyout", out.serverKey.string(), "-out", request.string(),
                                           "-subj", "/CN=127.0.0.1"});
    // The extensions are given at signing because "x509 -req" does not take them from the request
    // by default. Clients check the address against subjectAltName, so it must keep listing
    // 127.0.0.1.
    const std::vector<std::string> sign{"x509",        "-req",
                                        "-in",         request.string(),
                                        "-CA",         out.caCertificate.string(),
                                        "-CAkey",      caKey.string(),
                                        "-set_serial", randomSerial(),
                                        "-days",       "2",
                                        "-extfile",    extensions.string(),
                                        "-out",        out.serverCertificate.string()};
    if (!runOpenSSL(makeCA, error) || !runOpenSSL(makeRequest, error) || !runOpenSSL(sign, error)) {
        return std::nullopt;
    }
    // The authority's key is of no further use: only the server signs anything during the run.
    std::error_code ignored;
    std::filesystem::remove(caKey, ignored);
    std::filesystem::remove(request, ignored);
    return out;
}

} // namespace tools
