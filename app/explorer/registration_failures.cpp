/*
 * Turns failed registry calls into report lines and drops the rest, so a caller can hand over each
 * result without testing it first.
 */
#include "app/explorer/registration_failures.h"

namespace tavlin::app {

std::string_view hive_name(platform::Hive hive) {
  switch (hive) {
    case platform::Hive::CurrentUser: return "HKCU";
    case platform::Hive::LocalMachine: return "HKLM";
    case platform::Hive::ClassesRoot: return "HKCR";
  }
  // Reached only by a value outside the three enumerators, so the function has an answer for any
  // input.
  return "HKCU";
}

void FailureLines::note(const platform::RegResult<void>& result, std::string_view what, platform::Hive hive,
                        std::string_view key, std::optional<std::string_view> value) {
  if (result || result.error().code == platform::kErrorFileNotFound) return;
  std::string line(what);
  line += hive_name(hive);
  line += "\\";
  line += key;
  if (value) line += " value " + std::string(*value);
  line += ": " + result.error().text();
  lines.push_back(std::move(line));
}

}  // namespace tavlin::app
