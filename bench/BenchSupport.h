#pragma once

// What several benchmarks share: the local catalogue service standing in for the catalogue, with
// the application's build settings and trust pointed at it in a temporary home, a photo-like
// version of a cover, and an audio output that notes when its first samples come. Main thread.

#include "catalog/ORVBuildSettings.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "tools/CatalogueService.h"
#include "ui/Image.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>

namespace bench {

// The service runs, and the application talks to it, for the object's lifetime; ok() tells
// whether it started (the reason went to the error stream).
class LocalCatalogue {
  public:
    explicit LocalCatalogue(const std::string& name)
        : home_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(home_);
        core::Folders::setHome(home_);
        const auto compiled = ORVBuildSettings::compiled();
        tools::CatalogueService::Options options;
        options.password = compiled.catalogPassword;
        options.searchToken = compiled.searchAuthToken;
        service_ = std::make_unique<tools::CatalogueService>(options);
        if (!service_->start()) {
            std::fprintf(stderr, "cannot start the catalogue service: %s\n", service_->startError().c_str());
            return;
        }
        core::Platform::setExtraTrustedCAFile(service_->caCertificateFile());
        auto settings = compiled;
        settings.catalogHost = service_->host();
        settings.searchHost = service_->host();
        ORVBuildSettings::overrideForTesting(settings);
        started_ = true;
    }
    ~LocalCatalogue() {
        ORVBuildSettings::overrideForTesting(std::nullopt);
        service_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    LocalCatalogue(const LocalCatalogue&) = delete;
    LocalCatalogue& operator=(const LocalCatalogue&) = delete;

    bool ok() const { return started_; }
    tools::CatalogueService& service() { return *service_; }

  private:
    std::filesystem::path home_;
    std::unique_ptr<tools::CatalogueService> service_;
    bool started_ = false;
};

// A null output at the real-time pace that notes in `firstWrite` (when it is not null) the steady
// clock's time at which the first samples were written to it; any thread.
class FirstSamplesOutput final : public media::AudioOutput {
  public:
    using Clock = std::chrono::steady_clock;
    explicit FirstSamplesOutput(std::atomic<Clock::rep>* firstWrite) : firstWrite_(firstWrite) {}
    bool open(const media::AudioFormat& format) override { return inner_.open(format); }
    std::size_t write(std::span<const std::int16_t> samples) override {
        if (!samples.empty() && firstWrite_ != nullptr) {
            Clock::rep expected = 0;
            firstWrite_->compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
        }
        return inner_.write(samples);
    }
    void start() override { inner_.start(); }
    void pause() override { inner_.pause(); }
    void flush() override { inner_.flush(); }
    bool drain() override { return inner_.drain(); }
    void interrupt() override { inner_.interrupt(); }
    void close() override { inner_.close(); }
    std::int64_t framesPlayed() override { return inner_.framesPlayed(); }
    std::size_t framesQueued() override { return inner_.framesQueued(); }
    bool isStarted() const override { return inner_.isStarted(); }
    const media::AudioFormat& format() const override { return inner_.format(); }
    void setSampleObserver(SampleObserver observer) override {
        inner_.setSampleObserver(std::move(observer));
    }

  private:
    media::NullAudioOutput inner_;
    std::atomic<Clock::rep>* firstWrite_;
};

// The cover with grain added (each pixel's channels moved by up to +-24), which compresses as
// badly as a photograph.
inline std::shared_ptr<ui::Image> grainy(const ui::Image& cover) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cover.pixelWidth(), cover.pixelHeight());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, cover.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-24, 24);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cover.pixelHeight(); ++y) {
        for (int x = 0; x < cover.pixelWidth(); ++x) {
            unsigned char* px = data + y * stride + 4 * x;
            for (int c = 0; c < 3; ++c) {
                px[c] = static_cast<unsigned char>(std::clamp(px[c] + grain(random), 0, 255));
            }
        }
    }
    cairo_surface_mark_dirty(surface);
    return ui::Image::fromSurface(surface, 1.0);
}

} // namespace bench
