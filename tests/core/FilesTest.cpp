/*
 * Exercises the file layer on temporary folders: where documents and caches live, one-byte
 * extended attributes, and atomic writes and links. An atomic write fills a temporary file and
 * then renames it over the target, so the tests look at the folder and the old contents as well as
 * at the return value. Failures are expected as results, not as exceptions.
 */
#include "core/Files.h"
#include "core/ExtendedAttributes.h"
#include "core/Folders.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(FoldersTest, ATestHomeHoldsDocumentsAndCachesCreatedOnFirstUse) {
    testsupport::TempHome home;
    const auto docs = core::Folders::documentsDirectory();
    const auto caches = core::Folders::cachesDirectory();
    EXPECT_EQ(docs, home.path() / "Documents");
    EXPECT_EQ(caches, home.path() / "Caches");
    // The test creates neither folder itself, so their existence shows that asking for the path
    // made them.
    EXPECT_TRUE(std::filesystem::is_directory(docs));
    EXPECT_TRUE(std::filesystem::is_directory(caches));
}

TEST(FoldersTest, DefaultsFollowTheXDGFolders) {
    testsupport::TempDir dir;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // The texts are copied before setenv can invalidate the pointers. Afterwards the pointers
    // serve just to tell whether a variable was set at all.
    const std::string savedData = oldData ? oldData : "";
    const std::string savedCache = oldCache ? oldCache : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    EXPECT_EQ(core::Folders::documentsDirectory(), dir / "data" / "orvalo" / "Documents");
    EXPECT_EQ(core::Folders::cachesDirectory(), dir / "cache" / "orvalo");
    oldData ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    oldCache ? ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
}

TEST(ExtendedAttributesTest, AOneByteAttributeReadsBack) {
    testsupport::TempDir dir;
    const auto file = dir / "1.mp3";
    std::ofstream(file) << "x";
    EXPECT_FALSE(core::extendedAttribute(file, core::kBackupExclusionAttribute));
    const auto result = core::setExtendedAttribute(file, core::kBackupExclusionAttribute, 1);
    // Checked before the assertion below, so that a file system without user attributes skips the
    // test instead of failing it.
    if (result == core::AttributeResult::unsupported) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    ASSERT_EQ(result, core::AttributeResult::ok);
    EXPECT_EQ(core::extendedAttribute(file, core::kBackupExclusionAttribute), std::optional<std::uint8_t>(1));
}

TEST(ExtendedAttributesTest, AMissingFileFailsWithoutCrashing) {
    testsupport::TempDir dir;
    EXPECT_EQ(core::setExtendedAttribute(dir / "missing", "x", 1), core::AttributeResult::failed);
    EXPECT_FALSE(core::extendedAttribute(dir / "missing", "x"));
}

TEST(FilesTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    testsupport::TempDir dir;
    const auto file = dir / "index.plist";
    ASSERT_TRUE(core::writeFileAtomically(file, "old"));
    ASSERT_TRUE(core::writeFileAtomically(file, "new contents"));
    EXPECT_EQ(*core::readFile(file), "new contents");
    // The target alone makes one entry; a temporary file left behind by either write would make
    // the count two.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(FilesTest, AnAbandonedAtomicWriteLeavesTheOldFileWhole) {
    testsupport::TempDir dir;
    const auto file = dir / "index.plist";
    ASSERT_TRUE(core::writeFileAtomically(file, "old"));
    core::AtomicWriteOptions options;
    // The hook runs between writing the temporary file and renaming it, and returning false
    // abandons the write. Had the rename gone ahead, the target would read "ne", the two bytes
    // left, instead of "old".
    options.beforeRename = [](const std::filesystem::path& temporary) {
        std::filesystem::resize_file(temporary, 2); // the write was cut short
        return false;
    };
    EXPECT_FALSE(core::writeFileAtomically(file, "new contents", options));
    EXPECT_EQ(*core::readFile(file), "old");
    EXPECT_FALSE(core::writeFileAtomically(dir / "no-such-folder" / "x", "y"));
}

TEST(FilesTest, ASecondNameNeverReplacesAFileAndSurvivesTheFirstBeingReplaced) {
    testsupport::TempDir dir;
    const auto file = dir / "index.plist";
    ASSERT_TRUE(core::writeFileAtomically(file, "old index"));
    ASSERT_TRUE(core::linkFileWithoutReplacing(file, dir / "kept"));
    // The rename gives the first name a new file, while "kept" still refers to the old one.
    // Writing into the existing file would change what both names read.
    ASSERT_TRUE(core::writeFileAtomically(file, "new index"));
    EXPECT_EQ(*core::readFile(dir / "kept"), "old index");
    // The source exists here, so the refusal comes from the taken target name, and the next check
    // shows that its contents were not touched.
    EXPECT_FALSE(core::linkFileWithoutReplacing(file, dir / "kept")) << "the name is taken";
    EXPECT_EQ(*core::readFile(dir / "kept"), "old index");
    EXPECT_FALSE(core::linkFileWithoutReplacing(dir / "missing", dir / "other"));
}

} // namespace
