/*
 * Turns the command line into at most one registration run, then carries that run out through the
 * seams it is handed and writes their answers to the output, each line prefixed with the switch's
 * name. Choosing needs no seam, so a launch without a switch calls none of them. An empty seam
 * does not stop a run: one fixed line of text takes the place of its answer and the seams after it
 * are still called.
 */
#include "app/program/launch_switches.h"

#include <algorithm>
#include <string_view>

namespace tavlin::app {

// The order of these tests is the precedence; the order on the command line plays no part. With
// --remove-badges before --register-badges the answer is still RegisterBadges.
std::optional<SwitchRun> select_switch_run(std::span<const std::string> args) {
  const auto given = [&](std::string_view name) { return std::ranges::find(args, name) != args.end(); };
  if (given("--remove-shell-integration")) return SwitchRun::RemoveShellIntegration;
  if (given("--register-badges")) return SwitchRun::RegisterBadges;
  if (given("--remove-badges")) return SwitchRun::RemoveBadges;
  if (given("--register-shell-integration")) return SwitchRun::RegisterShellIntegration;
  return std::nullopt;
}

namespace {

constexpr const char* kNotAvailable = "not available in this version";

template <class F, class... A>
ReportLines lines_of(const F& operation, A&&... args) {
  if (!operation) return {kNotAvailable};
  return operation(std::forward<A>(args)...);
}

template <class F, class... A>
std::string line_of(const F& operation, A&&... args) {
  return operation ? operation(std::forward<A>(args)...) : std::string(kNotAvailable);
}

}  // namespace

void run_switch(SwitchRun run, const std::filesystem::path& program, const SwitchSeams& seams,
                const OutputLines& out) {
  switch (run) {
    case SwitchRun::RemoveShellIntegration: {
      for (const auto& line : lines_of(seams.remove_shell_integration, program)) out.out("remove-shell-integration: " + line);
      // Runs whatever the integration's own lines said, so a failure there does not keep the
      // autostart entry in place.
      out.out("remove-shell-integration: " + line_of(seams.remove_autostart_entry));
      return;
    }
    case SwitchRun::RemoveBadges: {
      // "done" only when nothing failed: a failure must not be reported as a success.
      auto failed = lines_of(seams.remove_badge_registrations, program);
      // An empty seam adds its fixed line here as well, so the list is not empty and "done" stays
      // unwritten.
      for (auto& line : lines_of(seams.remove_machine_shell_handlers)) failed.push_back(std::move(line));
      for (const auto& line : failed) out.out("remove-badges: " + line);
      if (failed.empty()) out.out("remove-badges: done");
      return;
    }
    case SwitchRun::RegisterBadges:
      out.out("register-badges: " + line_of(seams.register_badges, program));
      out.out("register-badges: " + line_of(seams.register_columns, program));
      return;
    case SwitchRun::RegisterShellIntegration:
      for (const auto& line : lines_of(seams.register_shell, program)) out.out("register-shell-integration: " + line);
      return;
  }
}

}  // namespace tavlin::app
