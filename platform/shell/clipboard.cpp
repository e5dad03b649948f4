/*
 * Hands the text to an external tool that is chosen again on each call, so a change in the
 * environment counts from the next copy.
 */
#include "platform/shell/clipboard.h"

#include <cstdlib>

#include "platform/system/child_process.h"

namespace tavlin::platform {

namespace {

struct Tool {
  std::filesystem::path program;
  std::vector<std::string> args;
};

std::expected<Tool, std::string> clipboard_tool() {
  // An empty override counts as unset. One that is set but unusable is an error and does not fall
  // back to another tool.
  if (const char* set = std::getenv("TAVLIN_CLIPBOARD"); set && *set) {
    auto program = program_from("TAVLIN_CLIPBOARD", "");
    if (!program) return std::unexpected(program.error());
    return Tool{*program, {}};
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    if (auto found = find_program("wl-copy")) return Tool{*found, {}};
  }
  if (auto found = find_program("xclip")) return Tool{*found, {"-selection", "clipboard"}};
  return std::unexpected("no clipboard tool is installed (wl-copy or xclip)");
}

}  // namespace

std::expected<void, std::string> copy_text(std::string_view text) {
  auto tool = clipboard_tool();
  if (!tool) return std::unexpected(tool.error());
  // Both tools leave a background process to serve the selection, and it could hold a captured
  // output pipe open.
  auto ran = run_program(tool->program, tool->args, {.input = std::string(text), .capture_output = false});
  if (!ran) return std::unexpected(ran.error());
  return {};
}

}  // namespace tavlin::platform
