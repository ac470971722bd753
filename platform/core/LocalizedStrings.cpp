#include "core/LocalizedStrings.h"

#include "core/Platform.h"
#include "core/PropertyList.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace core {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

std::mutex gTablesMutex;
// Each table file asked for, by path: its texts, or none when there is no readable table there.
std::map<std::filesystem::path, std::optional<Table>> gTables;

std::optional<Table> readTable(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto value = plist::readFile(path);
    const plist::Dictionary* dictionary = value ? value->dictionary() : nullptr;
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    Table table;
    for (const auto& [key, text] : *dictionary) {
        if (const std::string* s = text.string()) {
            table.emplace(key, *s);
        }
    }
    return table;
}

const std::optional<Table>& tableAt(const std::filesystem::path& path) {
    auto found = gTables.find(path);
    if (found == gTables.end()) {
        found = gTables.emplace(path, readTable(path)).first;
    }
    return found->second;
}

// The folder names a language's table may sit in, the most specific first.
std::vector<std::string> folderNames(const std::string& language) {
    std::vector<std::string> names{language};
    std::string underscored = language;
    for (char& c : underscored) {
        if (c == '-') {
            c = '_';
        }
    }
    if (underscored != language) {
        names.push_back(underscored);
    }
    if (const auto cut = language.find_first_of("-_"); cut != std::string::npos) {
        names.push_back(language.substr(0, cut));
    }
    return names;
}

} // namespace

std::string localizedString(std::string_view key) {
    const std::filesystem::path resources = Platform::resourceDirectory();
    const auto languages = Platform::preferredLanguages();
    std::lock_guard lock(gTablesMutex);
    for (const auto& language : languages) {
        for (const auto& folder : folderNames(language)) {
            const auto& table = tableAt(resources / (folder + ".lproj") / "Localizable.strings");
            if (!table) {
                continue;
            }
            // The first language with a table decides, as far as it has the text.
            const auto text = table->find(key);
            return text != table->end() ? text->second : std::string(key);
        }
    }
    return std::string(key);
}

} // namespace core
