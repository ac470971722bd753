#include "catalog/ORVSingle.h"

#include "catalog/ORVAttributes.h"

#include <nlohmann/json.hpp>

std::shared_ptr<ORVSingle> ORVSingle::create(const nlohmann::json& attributes) {
    const ORVAttributes a(attributes);
    auto single = std::make_shared<ORVSingle>();
    single->applyTrackAttributes(a);
    single->coverURL_ = a.url("cover_url");
    single->artistName_ = a.string("artist_name");
    return single;
}

std::vector<std::shared_ptr<ORVSingle>> ORVSingle::listFromResponse(const nlohmann::json& response) {
    std::vector<std::shared_ptr<ORVSingle>> list;
    if (response.is_array()) {
        list.reserve(response.size());
        for (const auto& element : response) {
            list.push_back(create(element));
        }
    }
    return list;
}
