/*
 * Turns the rules document into split, lower-cased paths and decides for one file by comparing its
 * path forms with them. Rule paths and the file's own path go through the same splitting, so plain
 * vector equality and prefix tests are enough to match them. The decision passes over the rules
 * once, gathering a file answer and a folder answer apart, and falls back to the global one.
 */
#include "core/sync/keep_rules.h"

#include <algorithm>

#include "base/text.h"

namespace tavlin::sync {

namespace {

// A start equal to the size still takes a turn and yields an empty piece, dropped like a blank
// one: " Docs / /Taxes\" gives docs, taxes.
std::vector<std::string> split_rule_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string piece = lower_full(trim_unicode(path.substr(start, end - start)));
    if (!piece.empty()) parts.push_back(std::move(piece));
    start = end + 1;
  }
  return parts;
}

// Unlike split_rule_path, this neither trims parts nor drops empty ones.
std::vector<std::string> lowered(const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (const auto& p : parts) out.push_back(lower_full(p));
  return out;
}

}  // namespace

std::optional<KeepRules> parse_keep_rules(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  KeepRules out;
  if (auto g = value.find("global"); g != value.end() && g->is_boolean()) out.global = g->get<bool>();
  auto rules = value.find("rules");
  if (rules == value.end() || !rules->is_array()) return out;
  // Counts the elements looked at, malformed ones too, so the limit bounds the work and not just
  // the rules kept.
  std::size_t looked = 0;
  for (const auto& rule : *rules) {
    if (looked++ >= kMaxKeepRules) break;
    if (!rule.is_object()) continue;
    auto scope = rule.find("scope");
    auto path = rule.find("path");
    auto keep = rule.find("keep");
    if (scope == rule.end() || !scope->is_string()) continue;
    KeepScope kind;
    if (*scope == "file") kind = KeepScope::File;
    else if (*scope == "folder") kind = KeepScope::Folder;
    else continue;
    if (path == rule.end() || !path->is_string() || keep == rule.end() || !keep->is_boolean()) continue;
    auto parts = split_rule_path(path->get_ref<const std::string&>());
    // A folder rule without parts would be a prefix of every path and so match every file.
    if (parts.empty()) continue;
    out.rules.push_back({std::move(parts), kind, keep->get<bool>()});
  }
  return out;
}

bool keep_decision(const KeepRules& rules, const KeepSubject& subject) {
  if (rules.rules.empty()) return rules.global;

  std::vector<std::vector<std::string>> forms;
  forms.push_back(split_rule_path(subject.path.string()));
  forms.push_back(lowered(subject.parts));
  if (subject.label) {
    std::vector<std::string> form{lower_full(*subject.label)};
    auto rest = lowered(subject.label_parts);
    form.insert(form.end(), rest.begin(), rest.end());
    forms.push_back(std::move(form));
  }
  std::vector<std::vector<std::string>> folder_forms;
  // Folder rules are compared with the path less its last part, so a folder rule docs/a.pdf does
  // not match the file docs/a.pdf. An empty form has no last part to drop.
  for (const auto& form : forms) folder_forms.emplace_back(form.begin(), form.empty() ? form.end() : form.end() - 1);
  const std::string name = lower_full(subject.name);

  std::optional<bool> file_answer;
  std::optional<bool> folder_answer;
  std::size_t best_depth = 0;
  for (const auto& rule : rules.rules) {
    if (rule.scope == KeepScope::File) {
      bool matches = (rule.parts.size() == 1 && rule.parts[0] == name) ||
                     std::any_of(forms.begin(), forms.end(), [&](const auto& form) { return form == rule.parts; });
      // Once a file rule has said no, the file's answer stays no.
      if (matches && file_answer != false) file_answer = rule.keep;
      continue;
    }
    const std::size_t d = rule.parts.size();
    // The prefix starts at the first part: docs matches docs/taxes/a.pdf but not old/docs/a.pdf.
    bool matches = std::any_of(folder_forms.begin(), folder_forms.end(), [&](const auto& form) {
      return form.size() >= d && std::equal(rule.parts.begin(), rule.parts.end(), form.begin());
    });
    if (!matches) continue;
    // With docs = no (depth 1) and docs/taxes = yes (depth 2), a file in docs/taxes gets yes
    // whichever rule comes first.
    if (!folder_answer || d > best_depth) {
      folder_answer = rule.keep;
      best_depth = d;
    } else if (d == best_depth) {
      folder_answer = *folder_answer && rule.keep;
    }
  }
  if (file_answer) return *file_answer;
  if (folder_answer) return *folder_answer;
  return rules.global;
}

}  // namespace tavlin::sync
