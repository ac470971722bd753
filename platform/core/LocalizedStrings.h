#pragma once

// The application's texts in the user's language: each text the application shows is looked up by
// its English form in the strings table of the first of the platform's preferred languages that
// has one, and stands as it is when there is no table or the table lacks it. A language's table
// is "<language>.lproj/Localizable.strings" in the platform's resource folder, an XML property
// list whose dictionary maps English texts to translations; "fr-FR" looks in "fr-FR.lproj",
// "fr_FR.lproj", then "fr.lproj". The project ships no tables, so every text shows in English.
// Tables are read once per process and kept. Any thread.

#include <string>
#include <string_view>

namespace core {

std::string localizedString(std::string_view key);

} // namespace core
