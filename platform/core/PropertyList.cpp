#include "core/PropertyList.h"

#include "core/Files.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace core::plist {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the reference date of property-list dates.
constexpr double kReferenceDateOffset = 978307200.0;

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

plist_t toNode(const Value& value);

struct ToNode {
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    // Integers are stored as the unsigned node of libplist; negative values keep their bits.
    plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<std::uint64_t>(i)); }
    plist_t operator()(double d) const { return plist_new_real(d); }
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    plist_t operator()(const Date& d) const {
        const double since2001 = d.secondsSince1970 - kReferenceDateOffset;
        const double whole = std::floor(since2001);
        return plist_new_date(static_cast<std::int32_t>(whole),
                              static_cast<std::int32_t>((since2001 - whole) * 1e6));
    }
    plist_t operator()(const Data& d) const {
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    plist_t operator()(const Array& a) const {
        plist_t node = plist_new_array();
        for (const auto& item : a) {
            plist_array_append_item(node, toNode(item));
        }
        return node;
    }
    plist_t operator()(const Dictionary& dict) const {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : dict) {
            plist_dict_set_item(node, key.c_str(), toNode(item));
        }
        return node;
    }
};

plist_t toNode(const Value& value) { return std::visit(ToNode{}, value.storage()); }

std::optional<Value> fromNode(plist_t node, int depth) {
    if (node == nullptr || depth > 512) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // Read through the pointer and length: libplist asserts on strings that hold a NUL byte
        // when they are copied out with plist_get_string_val.
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(std::string(s != nullptr ? s : "", s != nullptr ? length : 0));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6 + kReferenceDateOffset});
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        return Value(bytes != nullptr ? Data(bytes, bytes + length) : Data());
    }
    case PLIST_ARRAY: {
        Array a;
        const std::uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item) {
                return std::nullopt;
            }
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (iter == nullptr) {
            return std::nullopt;
        }
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (item == nullptr) {
                std::free(key);
                break;
            }
            auto converted = fromNode(item, depth + 1);
            if (!converted || key == nullptr) {
                std::free(key);
                ok = false;
                break;
            }
            dict.insert_or_assign(std::string(key), std::move(*converted));
            std::free(key);
        }
        std::free(iter);
        if (!ok) {
            return std::nullopt;
        }
        return Value(std::move(dict));
    }
    default:
        return std::nullopt; // keys, UIDs and unknown nodes are not values of ours
    }
}

} // namespace

std::optional<std::int64_t> Value::integer() const {
    if (const auto* i = std::get_if<std::int64_t>(&storage_)) {
        return *i;
    }
    return std::nullopt;
}

std::optional<double> Value::real() const {
    if (const auto* d = std::get_if<double>(&storage_)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&storage_)) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

std::optional<bool> Value::boolean() const {
    if (const auto* b = std::get_if<bool>(&storage_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<Date> Value::date() const {
    if (const auto* d = std::get_if<Date>(&storage_)) {
        return *d;
    }
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    const auto* dict = dictionary();
    if (dict == nullptr) {
        return nullptr;
    }
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

std::string toXML(const Value& value) {
    Node node(toNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node.get(), &xml, &length);
    std::string out(xml != nullptr ? xml : "", xml != nullptr ? length : 0);
    plist_to_xml_free(xml);
    return out;
}

std::optional<Value> fromXML(std::string_view xml) {
    if (xml.empty() || xml.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &raw);
    Node node(raw);
    return fromNode(node.get(), 0);
}

std::optional<Value> readFile(const std::filesystem::path& path) {
    auto text = core::readFile(path);
    if (!text) {
        return std::nullopt;
    }
    return fromXML(*text);
}

bool writeFile(const std::filesystem::path& path, const Value& value) {
    const std::string xml = toXML(value);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    out.flush();
    return static_cast<bool>(out);
}

} // namespace core::plist
