#pragma once

// The full path of a file in the application's Documents folder (downloaded tracks, the library
// index and cover thumbnails live there). The file need not exist. Any thread.

#include <filesystem>
#include <string_view>

std::filesystem::path filePathForFileInDocumentsDirectory(std::string_view fileName);
