/*
 * Table tests for the path rules, each row pairing an input with its exact answer. The rows cover
 * letter case, names that only resemble a listed one, invalid UTF-8, and paths with and without a
 * root. Nothing is created on disk, so the paths needn't exist.
 */
#include "core/index/path_rules.h"

#include <gtest/gtest.h>

namespace tavlin::index {
namespace {

TEST(IsIgnoredName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"~$Report.docx", true},  {".~lock.notes.odt#", true}, {"setup.crdownload", true}, {"movie.part", true},
      {"a.download", true},     {"x.tmp", true},             {"x.temp", true},           {"build.lock", true},
      {".tmp", true},           {"~$", true},                {"desktop.ini", true},      {".DS_Store", true},
      {"Thumbs.db", true},      {"dir/sub/Thumbs.db", true}, {"a", false},               {"ab", false},
      {"Desktop.ini", false},   {"DESKTOP.INI", false},      {"file.TMP", false},        {"thumbs.db", false},
      {".~lock", false},        {"report.docx", false},      {"tmp", false},             {"dir/", true},
      {"", true},               {"a\xff.txt", true},         {"..", true},               {"x.lock.txt", false},
  };
  for (const auto& [path, ignored] : cases) {
    EXPECT_EQ(is_ignored_name(path), ignored) << path;
    // The name-only function expects no folders in front, so rows with a slash go through the path
    // version alone. "dir/" shows the difference: as a path it has no final name and is ignored,
    // but as a plain name it would match no rule.
    if (!std::string_view(path).contains('/')) {
      EXPECT_EQ(is_ignored_file_name(path), ignored) << path;
    }
  }
}

TEST(IsSkippedDir, Table) {
  // The false rows pin whole-name matching: "node_modules2" and "my cache" contain a listed name
  // without being one.
  const std::pair<const char*, bool> cases[] = {
      {".git", true},           {"Node_Modules", true},        {"CACHE", true},     {"Caches", true},
      {".cache", true},         {"AppData", true},             {"Windows", true},   {"$Recycle.Bin", true},
      {"__pycache__", true},    {"Program Files", true},       {"program files (x86)", true},
      {"System Volume Information", true},                     {"node_modules2", false},
      {"my cache", false},      {"git", false},                {"", false},
  };
  for (const auto& [name, skipped] : cases) EXPECT_EQ(is_skipped_dir(name), skipped) << name;
}

TEST(FileSkipReason, Table) {
  using R = std::optional<SkipReason>;
  // Rows that fit two rules fix the order of the checks: "root/.git/x.tmp" must answer IgnoredName
  // although its folder is skipped as well. The two ".git/config" rows differ in the root alone,
  // and when ".git" is itself the root the file is taken. Without a root, "cache" skips nothing,
  // yet "Downloads" still marks an .exe as an installer.
  const struct {
    const char* path;
    std::optional<std::filesystem::path> root;
    R reason;
  } cases[] = {
      {"root/Projects/.git/config", "root", SkipReason::SkippedFolder},
      {"root/Projects/.git/config", "root/Projects/.git", std::nullopt},
      {"root/a/Node_Modules/b/x.js", "root", SkipReason::SkippedFolder},
      {"root/Downloads/setup.EXE", "root", SkipReason::Installer},
      {"root/Docs/setup.exe", "root", std::nullopt},
      {"root/Docs/setup.msi", "root", SkipReason::Installer},
      {"downloads/tool.exe", "downloads", SkipReason::Installer},
      {"/home/a/DOWNLOADS/x/tool.exe", "/home/a", SkipReason::Installer},
      {"/home/a/Downloads/tool.exe", "/home/a/Downloads/deeper", std::nullopt},
      {"C:/Users/a/Downloads/app.exe", std::nullopt, SkipReason::Installer},
      {"C:/Users/a/cache/file.txt", std::nullopt, std::nullopt},
      {"C:\\Users\\a\\Downloads\\app.exe", std::nullopt, SkipReason::Installer},
      {"root/Docs/~$plan.docx", "root", SkipReason::IgnoredName},
      {"root/.git/x.tmp", "root", SkipReason::IgnoredName},
      {"root/Docs/bad\xfe.txt", "root", SkipReason::IgnoredName},
      {"app.exe", std::nullopt, std::nullopt},
      {"setup.msi", std::nullopt, SkipReason::Installer},
      {"root/Docs/plan.txt", "root", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_skip_reason(c.path, c.root), c.reason) << c.path;
}

TEST(CharsAfter, Table) {
  // The literal is split before "code" because a hex escape swallows the hex digits that follow
  // it, and "c" is one.
  EXPECT_EQ(chars_after("\xc3\x9c" "n\xc3\xaf" "code", 2), "\xc3\xaf" "code");
  EXPECT_EQ(chars_after("abc", 5), "");
  EXPECT_EQ(chars_after("abc", 3), "");
  EXPECT_EQ(chars_after("abc", 0), "abc");
  // The middle character takes four bytes, so skipping two characters skips five bytes.
  EXPECT_EQ(chars_after("a\xf0\x9f\x98\x80z", 2), "z");
}

}  // namespace
}  // namespace tavlin::index
