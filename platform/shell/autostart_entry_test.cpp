/*
 * Checks the written entry from two sides: by its raw text, and by reading it back the way a
 * desktop would, through GLib's key file parser and then its shell word splitter. Each test points
 * XDG_CONFIG_HOME or HOME into a temporary folder before it touches an entry, because the location
 * comes from the environment. The round trip shows that the path survives two layers of escaping.
 * The other tests cover the kept off switch, removal, and refused paths and places.
 */
#include "platform/shell/autostart_entry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/system/child_process.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::ScopedEnv;
using tavlin::testing::TempDir;

constexpr const char* kId = "org.example.tavlin-test";

std::string read_all(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program path as a desktop reads it back: the key file's string, "%%" as "%", then the shell's
// word rules.
std::vector<std::string> exec_as_read(const fs::path& entry) {
  // A file that does not load, a missing Exec key or a line the shell rules reject all leave the
  // list empty, so the caller's comparison fails instead of crashing.
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> words;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr)) {
      std::string line;
      for (const char* c = exec; *c; ++c) {
        line += *c;
        // The first percent sign has been copied, so its twin is skipped: "%%50" becomes "%50".
        // This must come before the shell split, as GLib's splitter knows nothing of percent
        // codes.
        if (*c == '%' && c[1] == '%') ++c;
      }
      g_free(exec);
      gchar** argv = nullptr;
      if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
        g_strfreev(argv);
      }
    }
  }
  g_key_file_free(file);
  return words;
}

TEST(AutostartEntry, WrittenForAPathWithEveryQuotedCharacter) {
  TempDir temp;
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").string());
  const fs::path program = temp / "my \"odd\" $dir%50\\`x" / "tavlin";
  ASSERT_TRUE(write_autostart_entry(kId, "Tavlin", program, {"--background"}));
  const fs::path entry = temp / "config" / "autostart" / (std::string(kId) + ".desktop");
  const std::string text = read_all(entry);
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(text.find("Name=Tavlin\n"), std::string::npos);
  EXPECT_NE(text.find("Terminal=false\n"), std::string::npos);
  // The path's one backslash is doubled by the quoting and again by the string escape. The
  // backtick's own quoting backslash becomes two, so six stand before it and the search matches
  // the last four.
  EXPECT_NE(text.find("\\\\\\\\`x"), std::string::npos) << "a backslash is written as four: " << text;
  EXPECT_NE(text.find("%%50"), std::string::npos);
  EXPECT_EQ(exec_as_read(entry), (std::vector<std::string>{program.string(), "--background"}));
  const auto validate = find_program("desktop-file-validate");
  // A computer without the validator fails the test rather than skipping it.
  ASSERT_TRUE(validate) << "desktop-file-validate (desktop-file-utils) is needed by this test";
  const auto checked = run_program(*validate, {entry.string()}, {.input = std::nullopt, .capture_output = true});
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->exit_code, 0) << checked->output;
}

TEST(AutostartEntry, TheDesktopsOwnOffSwitchIsKept) {
  TempDir temp;
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").string());
  const auto entry = *autostart_entry_path(kId);
  fs::create_directories(entry.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // rewrite reads it. The spaces around the equals sign are deliberate input: the entry must come
  // back as "Hidden=true".
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=/old/tavlin\nHidden = true\n"
                          "X-GNOME-Autostart-enabled=false\nComment=gone\n";
  ASSERT_TRUE(write_autostart_entry(kId, "Tavlin", "/new/tavlin", {"--background"}));
  const std::string text = read_all(entry);
  EXPECT_NE(text.find("Exec=\"/new/tavlin\" --background\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hidden=true\n"), std::string::npos);
  EXPECT_NE(text.find("X-GNOME-Autostart-enabled=false\n"), std::string::npos);
  EXPECT_EQ(text.find("Comment"), std::string::npos);
  ASSERT_TRUE(remove_autostart_entry(kId));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(remove_autostart_entry(kId)) << "a missing entry is no error";
}

TEST(AutostartEntry, WhereTheEntryGoesAndWhatItRefuses) {
  TempDir temp;
  {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", (temp / "home").string());
    EXPECT_EQ(autostart_entry_path(kId), temp / "home" / ".config" / "autostart" / (std::string(kId) + ".desktop"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(autostart_entry_path(kId)) << "never the working folder";
    // With no place for an entry the write still counts as success.
    EXPECT_TRUE(write_autostart_entry(kId, "Tavlin", "/p/tavlin", {}));
  }
  ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").string());
  // The byte 0xFF never occurs in UTF-8; the line end and the tab are control characters.
  for (const std::string& bad : {std::string("/p/\xff/tavlin"), std::string("/p/a\nb/tavlin"), std::string("/p/\t")}) {
    const auto written = write_autostart_entry(kId, "Tavlin", bad, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), kAutostartPathRefused);
  }
  // The stream below creates no folders, so the config folder has to exist first. A plain file
  // named autostart then stands where the entry's folder is needed.
  fs::create_directories(temp / "config");
  std::ofstream(temp / "config" / "autostart") << "a file";
  const auto blocked = write_autostart_entry(kId, "Tavlin", "/p/tavlin", {});
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
}

}  // namespace
}  // namespace tavlin::platform
