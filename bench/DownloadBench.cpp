// A 200 MB body from the local catalogue service over HTTPS on 127.0.0.1: our download operation
// against `curl -s -o` of the same URL in the same run, as a throughput ratio, with the peak
// memory of this process. Prints its figures; exits non-zero when a download fails.

#include "core/OperationQueue.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/DownloadOperation.h"
#include "tools/CatalogueService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodySize = 200u * 1024u * 1024u;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    core::RunLoop::main();
    tools::CatalogueService::Options options;
    options.password = "BenchPassword1";
    options.searchToken = "BenchTokenBenchToken";
    tools::CatalogueService service(options);
    if (!service.start()) {
        std::fprintf(stderr, "service: %s\n", service.startError().c_str());
        return 1;
    }
    core::Platform::setExtraTrustedCAFile(service.caCertificateFile());
    std::string body(kBodySize, '\0');
    for (std::size_t i = 0; i < body.size(); i += 4096) {
        body[i] = static_cast<char>(i >> 12);
    }
    service.setAudio("/media/tracks/9000.mp3", tools::AudioAnswer{std::move(body)});
    const std::string url = service.baseURL() + "/media/tracks/9000.mp3";
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvalo-download-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const long baselineKiB = peakResidentKiB();

    // A warm-up of the service's own caches (it keeps the body in memory) with curl.
    const std::string curl = "curl -s --cacert '" + service.caCertificateFile().string() + "' -o '" +
                             (folder / "curl.mp3").string() + "' '" + url + "'";
    if (std::system(curl.c_str()) != 0) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }

    double ours = 1e9;
    double theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        if (std::system(curl.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        theirs = std::min(theirs, seconds(Clock::now() - start));

        core::OperationQueue queue;
        bool done = false;
        bool ok = false;
        auto op = net::DownloadOperation::create(*net::URL::parse(url), folder / "ours.mp3");
        op->setCompletionHandlers([&] { done = ok = true; },
                                  [&](const net::Error& e) {
                                      std::fprintf(stderr, "download failed: %s\n", e.description.c_str());
                                      done = true;
                                  });
        const auto begin = Clock::now();
        queue.addOperation(op);
        core::RunLoop::main().runUntil([&] { return done; }, std::chrono::minutes(5));
        ours = std::min(ours, seconds(Clock::now() - begin));
        if (!ok || std::filesystem::file_size(folder / "ours.mp3") != kBodySize) {
            return 1;
        }
    }
    std::filesystem::remove_all(folder);
    const double mb = static_cast<double>(kBodySize) / (1024.0 * 1024.0);
    std::printf("download of %.0f MiB over HTTPS on 127.0.0.1 (best of 3)\n", mb);
    std::printf("  ours: %.3f s (%.0f MiB/s)\n", ours, mb / ours);
    std::printf("  curl: %.3f s (%.0f MiB/s)\n", theirs, mb / theirs);
    std::printf("  throughput ratio ours/curl: %.2f (goal: at least 0.9)\n", theirs / ours);
    // The in-process service keeps the body in memory; what the downloads add comes on top of that.
    std::printf("  peak resident memory: %ld MiB before the downloads (service and its body), %ld MiB after: "
                "the downloads added %ld MiB\n",
                baselineKiB / 1024, peakResidentKiB() / 1024, (peakResidentKiB() - baselineKiB) / 1024);
    return 0;
}
