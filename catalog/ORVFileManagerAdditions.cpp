/*
 * Joins folder and name with operator/, so an absolute name would win.
 */
#include "catalog/ORVFileManagerAdditions.h"

#include "core/Folders.h"

std::filesystem::path filePathForFileInDocumentsDirectory(std::string_view fileName) {
    return core::Folders::documentsDirectory() / std::filesystem::path(fileName);
}
