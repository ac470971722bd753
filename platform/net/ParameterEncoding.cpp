/*
 * Flattens nested parameters into a list of pairs and joins them with "&". appendDictionary() and
 * appendPairs() call each other down the levels, building the full name unescaped; name and value
 * are escaped once, when a plain value is reached.
 */
#include "net/ParameterEncoding.h"

#include "core/Strings.h"

#include <algorithm>
#include <vector>

namespace net {

namespace {

// Brackets are kept so that nested names stay readable as "outer[inner]". A space becomes "%20",
// not "+", and "~" is escaped too.
bool keptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '[' || c == ']';
}

void appendPairs(std::vector<std::string>& pairs, const std::string& name, const ParameterValue& value);

// outer is the name the dictionary stands under, or none at the top level.
void appendDictionary(std::vector<std::string>& pairs, const std::string* outer,
                      const Parameters& dictionary) {
    std::vector<const Parameters::value_type*> entries;
    entries.reserve(dictionary.size());
    for (const auto& entry : dictionary) {
        entries.push_back(&entry);
    }
    // The map's own order is by bytes, with "B" before "a"; this puts "a" first. Pointers are
    // sorted to avoid copying the values.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return core::lessCaseInsensitive(a->first, b->first); });
    for (const auto* entry : entries) {
        appendPairs(pairs, outer == nullptr ? entry->first : *outer + "[" + entry->first + "]",
                    entry->second);
    }
}

void appendPairs(std::vector<std::string>& pairs, const std::string& name, const ParameterValue& value) {
    if (const auto* dictionary = value.dictionary()) {
        appendDictionary(pairs, &name, *dictionary);
    } else if (const auto* array = value.array()) {
        for (const auto& element : *array) {
            // The elements 7 and 8 under "ids" give "ids[]=7" and "ids[]=8", in array order. An
            // empty array adds no pair.
            appendPairs(pairs, name + "[]", element);
        }
    } else if (const auto* text = value.string()) {
        pairs.push_back(percentEscape(name) + "=" + percentEscape(*text));
    } else if (const auto* number = value.number()) {
        pairs.push_back(percentEscape(name) + "=" + percentEscape(number->text));
    } else {
        pairs.push_back(percentEscape(name));
    }
}

} // namespace

std::string percentEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, since a negative char would give a wrong index below. The byte 0xC3 becomes "%C3":
    // high half 12, low half 3.
    for (const unsigned char c : text) {
        if (keptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string queryStringFromParameters(const Parameters& parameters) {
    std::vector<std::string> pairs;
    appendDictionary(pairs, nullptr, parameters);
    std::string out;
    for (const auto& pair : pairs) {
        if (!out.empty()) {
            out += '&';
        }
        out += pair;
    }
    return out;
}

} // namespace net
