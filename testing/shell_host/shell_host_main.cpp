// shell-host register|unregister MODULE, shell-host badges FILE...: Explorer's side of the extensions,
// for a person to try them against the registry stand-in.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "testing/shell_host/shell_host.h"

namespace {

int usage() {
  std::fputs("usage: shell-host register|unregister MODULE\n       shell-host badges FILE...\n", stderr);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string_view command = argv[1];
  if (command == "register" && argc == 3) return run_export(argv[2], "DllRegisterServer");
  if (command == "unregister" && argc == 3) return run_export(argv[2], "DllUnregisterServer");
  if (command == "badges") return show_badges(argc, argv);
  return usage();
}
