// Explorer's side of the extensions, for a person to try them against the registry stand-in:
// register|unregister MODULE, badges FILE..., columns FOLDER FILE..., menu FILE..., properties FILE,
// property-store FILE..., sidebar.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/shell_host/shell_host.h"

namespace {

int usage() {
  std::fputs(
      "usage: shell-host register|unregister MODULE\n"
      "       shell-host badges FILE...\n"
      "       shell-host columns FOLDER FILE...\n"
      "       shell-host menu FILE...\n"
      "       shell-host properties FILE\n"
      "       shell-host property-store FILE...\n"
      "       shell-host sidebar\n",
      stderr);
  return 2;
}

int run_export(const std::string& module, const char* name) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(module, ec);
  auto result = tavlin::testing::call_module_export(ec ? module : absolute.string(), name);
  if (SUCCEEDED(result.hr)) {
    std::printf("%s: ok\n", name);
    return 0;
  }
  std::fprintf(stderr, "%s: failed 0x%08X: %s\n", name, static_cast<unsigned>(result.hr), result.message.c_str());
  return 1;
}

int show_badges(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    auto badges = tavlin::testing::badges_of(argv[i]);
    std::string line = argv[i];
    line += ":";
    if (badges.empty()) line += " (none)";
    for (const auto& badge : badges) line += " " + badge;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int show_columns(int argc, char** argv) {
  std::vector<std::string> files(argv + 3, argv + argc);
  for (const auto& column : tavlin::testing::column_answers(argv[2], files)) {
    std::printf("%s\n", column.title.c_str());
    for (std::size_t i = 0; i < files.size(); ++i) std::printf("  %s: %s\n", files[i].c_str(), column.values[i].c_str());
  }
  return 0;
}

int show_menu(int argc, char** argv) {
  auto titles = tavlin::testing::menu_titles(std::vector<std::string>(argv + 2, argv + argc));
  if (titles.empty()) std::printf("(no entry)\n");
  for (const auto& title : titles) std::printf("%s\n", title.c_str());
  return 0;
}

int show_properties(const char* file) {
  auto pages = tavlin::testing::property_pages(file);
  if (pages.empty()) std::printf("(no page)\n");
  for (const auto& page : pages) {
    std::printf("%s\n", page.title.c_str());
    for (const auto& [id, text] : page.texts) std::printf("  %d: %s\n", id, text.c_str());
  }
  return 0;
}

int show_property_store(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    auto answers = tavlin::testing::own_properties(argv[i]);
    if (!answers) {
      std::printf("%s: (no property handler)\n", argv[i]);
      continue;
    }
    std::printf("%s:\n", argv[i]);
    for (const auto& answer : *answers) std::printf("  %s: %s\n", answer.name.c_str(), answer.value.c_str());
  }
  return 0;
}

int show_sidebar() {
  auto entries = tavlin::testing::navigation_entries();
  if (entries.empty()) std::printf("(no entry)\n");
  for (const auto& entry : entries) {
    std::printf("%s: %s (%s) %s\n", entry.name.c_str(), entry.target.c_str(),
                entry.hidden_from_desktop ? "hidden from the desktop" : "shown on the desktop", entry.clsid.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "sidebar") return show_sidebar();
  if (argc < 3) return usage();
  std::string_view command = argv[1];
  if (command == "register" && argc == 3) return run_export(argv[2], "DllRegisterServer");
  if (command == "unregister" && argc == 3) return run_export(argv[2], "DllUnregisterServer");
  if (command == "badges") return show_badges(argc, argv);
  if (command == "columns" && argc >= 4) return show_columns(argc, argv);
  if (command == "menu") return show_menu(argc, argv);
  if (command == "properties" && argc == 3) return show_properties(argv[2]);
  if (command == "property-store") return show_property_store(argc, argv);
  return usage();
}
