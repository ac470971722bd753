#include "core/PropertyList.h"

#include "core/Files.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace core::plist {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the reference date of property-list dates.
constexpr double kReferenceDateOffset = 978307200.0;

// The most nodes a binary property list may unfold to. Its objects may be referred to more than
// once, and libplist copies an object for every reference, so a few hundred bytes could otherwise
// unfold to gigabytes. A library of 5,000 mixtapes of 20 tracks has about a million nodes.
constexpr std::uint64_t kMaxBinaryNodes = 4'000'000;

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// --- Nesting checks, made before libplist sees the input -------------------------------------

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Skips past the first occurrence of terminator at or after from; npos when there is none.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view terminator) {
    const auto at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// Whether the arrays and dictionaries of XML text nest no deeper than the limit. Tags are told
// apart the way libplist's reader does (the name runs to white space, "<" or ">"; a tag ending
// in "/>" is empty); comments, CDATA sections, processing instructions and declarations are
// skipped. Anything that could be taken for an opening tag counts, so the depth is never
// underestimated.
bool xmlNestingWithinLimit(std::string_view xml) {
    int depth = 0;
    std::size_t i = xml.find('<');
    while (i != std::string_view::npos && i + 1 < xml.size()) {
        std::size_t next;
        if (startsWith(xml, i, "<!--")) {
            next = skipPast(xml, i + 4, "-->");
        } else if (startsWith(xml, i, "<![CDATA[")) {
            next = skipPast(xml, i + 9, "]]>");
        } else if (startsWith(xml, i, "<?")) {
            next = skipPast(xml, i + 2, "?>");
        } else if (xml[i + 1] == '!') {
            next = skipPast(xml, i + 2, ">");
        } else {
            const std::size_t nameEnd = xml.find_first_of(" \t\r\n<>", i + 1);
            if (nameEnd == std::string_view::npos) {
                break;
            }
            std::string_view name = xml.substr(i + 1, nameEnd - i - 1);
            const std::size_t close = xml.find_first_of("<>", nameEnd);
            const bool empty = close != std::string_view::npos && xml[close] == '>' && xml[close - 1] == '/';
            if (empty && !name.empty() && name.back() == '/') {
                name.remove_suffix(1);
            }
            if (name == "/array" || name == "/dict") {
                depth = depth > 0 ? depth - 1 : 0;
            } else if (!empty && (name.starts_with("array") || name.starts_with("dict"))) {
                if (++depth > kMaxNestingDepth) {
                    return false;
                }
            }
            next = close == std::string_view::npos ? close : close + (xml[close] == '>' ? 1 : 0);
        }
        if (next == std::string_view::npos) {
            break;
        }
        i = xml.find('<', next);
    }
    return true;
}

std::uint64_t readBigEndian(const unsigned char* bytes, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The object table of a binary property list ("bplist00": objects, then the offset table, then a
// 32-byte trailer), read only as far as needed to follow the references of its containers.
class BinaryObjects {
  public:
    struct Container {
        std::uint64_t firstReference; // byte offset of the first reference
        std::uint64_t references;     // how many (keys and values for a dictionary)
    };

    bool load(std::string_view data) {
        bytes_ = reinterpret_cast<const unsigned char*>(data.data());
        if (data.size() < 8 + 32) {
            return false;
        }
        end_ = data.size() - 32;
        const unsigned char* trailer = bytes_ + end_;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        count_ = readBigEndian(trailer + 8, 8);
        root_ = readBigEndian(trailer + 16, 8);
        table_ = readBigEndian(trailer + 24, 8);
        return offsetSize_ >= 1 && offsetSize_ <= 8 && referenceSize_ >= 1 && referenceSize_ <= 8 &&
               count_ >= 1 && root_ < count_ && table_ >= 8 && table_ <= end_ &&
               count_ <= (end_ - table_) / offsetSize_;
    }

    std::uint64_t count() const { return count_; }
    std::uint64_t root() const { return root_; }

    // The object's references when it is an array, set or dictionary; false when the object or
    // its references lie outside the data.
    bool container(std::uint64_t object, std::optional<Container>& out) const {
        out.reset();
        const std::uint64_t offset = readBigEndian(bytes_ + table_ + object * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= end_) {
            return false;
        }
        const unsigned marker = bytes_[offset];
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) {
            return true; // not a container
        }
        std::uint64_t position = offset + 1;
        std::uint64_t n = marker & 0xF;
        if (n == 0xF) {
            if (position >= end_ || (bytes_[position] >> 4) != 0x1) {
                return false;
            }
            const unsigned size = 1u << (bytes_[position] & 0xF);
            if (size > 8 || position + 1 + size > end_) {
                return false;
            }
            n = readBigEndian(bytes_ + position + 1, size);
            position += 1 + size;
        }
        if (type == 0xD) {
            if (n > end_) {
                return false;
            }
            n *= 2;
        }
        if (n > (end_ - position) / referenceSize_) {
            return false;
        }
        out = Container{position, n};
        return true;
    }

    std::uint64_t reference(const Container& c, std::uint64_t i) const {
        return readBigEndian(bytes_ + c.firstReference + i * referenceSize_, referenceSize_);
    }

  private:
    const unsigned char* bytes_ = nullptr;
    std::uint64_t end_ = 0;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t root_ = 0;
    std::uint64_t table_ = 0;
};

// Whether a binary property list is whole enough to follow, free of reference cycles, nests no
// deeper than the limit and unfolds to at most kMaxBinaryNodes nodes. Each object is visited once
// (depth and node count are kept per object), without recursion.
bool binaryWithinLimits(std::string_view data) {
    BinaryObjects objects;
    if (!objects.load(data)) {
        return false;
    }
    enum : std::uint8_t { unvisited, onPath, done };
    std::vector<std::uint8_t> state(objects.count(), unvisited);
    std::vector<std::uint16_t> depth(objects.count(), 0);
    std::vector<std::uint64_t> nodes(objects.count(), 1);
    struct Frame {
        std::uint64_t object;
        BinaryObjects::Container container;
        std::uint64_t nextReference;
    };
    std::vector<Frame> path;

    // Enters an object: a container is pushed on the path, anything else is done at once.
    auto enter = [&](std::uint64_t object) {
        std::optional<BinaryObjects::Container> c;
        if (!objects.container(object, c)) {
            return false;
        }
        if (!c) {
            state[object] = done;
            return true;
        }
        if (path.size() >= static_cast<std::size_t>(kMaxNestingDepth)) {
            return false;
        }
        state[object] = onPath;
        path.push_back(Frame{object, *c, 0});
        return true;
    };

    if (!enter(objects.root())) {
        return false;
    }
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.nextReference < frame.container.references) {
            const std::uint64_t child = objects.reference(frame.container, frame.nextReference++);
            if (child >= objects.count() || state[child] == onPath) {
                return false; // a reference outside the table, or a cycle
            }
            if (state[child] == unvisited && !enter(child)) {
                return false;
            }
            continue;
        }
        std::uint16_t deepest = 0;
        std::uint64_t total = 1;
        for (std::uint64_t i = 0; i < frame.container.references; ++i) {
            const std::uint64_t child = objects.reference(frame.container, i);
            deepest = std::max(deepest, depth[child]);
            total += nodes[child];
            if (total > kMaxBinaryNodes) {
                return false;
            }
        }
        depth[frame.object] = static_cast<std::uint16_t>(deepest + 1);
        nodes[frame.object] = total;
        state[frame.object] = done;
        path.pop_back();
    }
    return depth[objects.root()] <= kMaxNestingDepth;
}

bool isBinary(std::string_view bytes) { return bytes.starts_with("bplist00"); }

// --- Conversion of libplist's nodes into values ------------------------------------------------

// containersAbove counts the arrays and dictionaries that hold the node.
std::optional<Value> fromNode(plist_t node, int containersAbove) {
    if (node == nullptr) {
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
        if (containersAbove >= kMaxNestingDepth) {
            return std::nullopt;
        }
        Array a;
        const std::uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), containersAbove + 1);
            if (!item) {
                return std::nullopt;
            }
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        if (containersAbove >= kMaxNestingDepth) {
            return std::nullopt;
        }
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
            auto converted = fromNode(item, containersAbove + 1);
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

std::optional<Value> parse(std::string_view bytes, bool binary) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    if (binary ? !binaryWithinLimits(bytes) : !xmlNestingWithinLimit(bytes)) {
        return std::nullopt;
    }
    plist_t raw = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (binary) {
        plist_from_bin(bytes.data(), length, &raw);
    } else {
        plist_from_xml(bytes.data(), length, &raw);
    }
    Node node(raw);
    return fromNode(node.get(), 0);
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

std::optional<Value> fromXML(std::string_view xml) { return parse(xml, false); }

std::optional<Value> fromData(std::string_view bytes) { return parse(bytes, isBinary(bytes)); }

std::optional<Value> readFile(const std::filesystem::path& path) {
    auto bytes = core::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return fromData(*bytes);
}

} // namespace core::plist
