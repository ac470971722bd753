#pragma once

// An artist of the catalogue: identifier, name and Twitter name. A plain record shared by
// reference (mixtapes hold their artists strongly); built from the catalogue's JSON or from plain
// values through create() and the setters. Main thread only.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ORVArtist {
  public:
    // Every field zero or none.
    static std::shared_ptr<ORVArtist> create();
    // From an artist object: "id" (integer), "name" (string), "twitter" (a string; null gives the
    // empty string, no key none). A value that is not an object gives every field its absent value.
    static std::shared_ptr<ORVArtist> create(const nlohmann::json& attributes);

    ORVArtist() = default;
    ORVArtist(const ORVArtist&) = delete;
    ORVArtist& operator=(const ORVArtist&) = delete;

    std::int32_t identifier() const { return identifier_; }
    void setIdentifier(std::int32_t identifier) { identifier_ = identifier; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    // The empty string when the service sent null; none when it sent nothing. Share texts use
    // it only when it is neither none nor empty.
    const std::optional<std::string>& twitter() const { return twitter_; }
    void setTwitter(std::optional<std::string> twitter) { twitter_ = std::move(twitter); }

  private:
    std::int32_t identifier_ = 0;
    std::optional<std::string> name_;
    std::optional<std::string> twitter_;
};
