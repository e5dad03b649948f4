// The person's keep rules: whether a copy of a stamped file is to be kept on the web, per file or per
// folder. The parsed form of the service's rules document and the decision for one file; both pure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavlin::sync {

enum class KeepScope { File, Folder };

struct KeepRule {
  // The rule's path split at "/" and "\", each piece trimmed and lower-cased, empty pieces dropped.
  std::vector<std::string> parts;
  KeepScope scope = KeepScope::File;
  bool keep = true;
};

struct KeepRules {
  bool global = true;
  std::vector<KeepRule> rules;
};

// One file the caller asks about, in the three path forms it may be known by.
struct KeepSubject {
  std::string name;
  std::filesystem::path path;
  std::vector<std::string> parts;
  std::optional<std::string> label;
  std::vector<std::string> label_parts;
};

inline constexpr std::size_t kMaxKeepRules = 5000;

// None when the value is not a JSON object; malformed rules are passed over.
std::optional<KeepRules> parse_keep_rules(const nlohmann::json& value);
// A rule for the file itself beats every folder rule, the deepest folder rule beats shallower ones,
// and among equal matches "do not keep" wins. No match: the global answer.
bool keep_decision(const KeepRules& rules, const KeepSubject& subject);

}  // namespace tavlin::sync
