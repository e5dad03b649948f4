#include "app/explorer/tavlin_verbs.h"

#include <array>
#include <optional>

#include "platform/registry/registry_ops.h"

namespace tavlin::app {
namespace {

constexpr std::array<std::string_view, 2> kRoots{"*", "Directory"};
constexpr std::string_view kAddVerb = "Tavlin.AddToTavlin";
constexpr std::string_view kCopyVerb = "Tavlin.CopyToTavlin";
constexpr std::string_view kAddSwitch = "--add-to-tavlin";
constexpr std::string_view kCopySwitch = "--copy-to-tavlin";
constexpr std::string_view kTitle = "Add to Tavlin";

std::string verb_key(std::string_view root, std::string_view verb) {
  return "Software\\Classes\\" + std::string(root) + "\\shell\\" + std::string(verb);
}

std::string command_key(std::string_view root, std::string_view verb) { return verb_key(root, verb) + "\\command"; }

std::optional<std::string> command_of(std::string_view prefix, std::string_view root, std::string_view verb) {
  return platform::read_user_string(prefix, command_key(root, verb), "");
}

bool is_ours(std::string_view prefix, std::string_view root, std::string_view verb, std::string_view verb_switch) {
  const auto command = command_of(prefix, root, verb);
  return command && command->find(verb_switch) != std::string::npos;
}

// Deletes the verb key when its command is ours; the note when it went.
std::optional<std::string> remove_if_ours(std::string_view prefix, std::string_view root, std::string_view verb,
                                          std::string_view verb_switch) {
  if (!is_ours(prefix, root, verb, verb_switch)) return std::nullopt;
  if (!platform::delete_user_key_tree(prefix, verb_key(root, verb))) return std::nullopt;
  return "right-click: removed " + std::string(root) + "\\shell\\" + std::string(verb);
}

std::string quoted(const std::filesystem::path& program) { return "\"" + program.string() + "\""; }

std::expected<void, std::string> write_add_verb(std::string_view prefix, std::string_view root,
                                                const std::filesystem::path& program) {
  const std::string key = verb_key(root, kAddVerb);
  if (auto done = platform::write_user_string(prefix, key, "", kTitle); !done) return done;
  if (auto done = platform::write_user_string(prefix, key, "MUIVerb", kTitle); !done) return done;
  if (auto done = platform::write_user_string(prefix, key, "Icon", quoted(program) + ",0"); !done) return done;
  return platform::write_user_string(prefix, command_key(root, kAddVerb), "", add_verb_command(program));
}

}  // namespace

std::string add_verb_command(const std::filesystem::path& program) {
  return quoted(program) + " " + std::string(kAddSwitch) + " \"%1\"";
}

std::expected<void, std::string> register_add_verb(std::string_view prefix, const std::filesystem::path& program) {
  for (const auto root : kRoots) {
    (void)remove_old_copy_verb(prefix, root);  // the notes are for removal's log only
    if (auto written = write_add_verb(prefix, root, program); !written) return written;
  }
  return {};
}

bool verbs_are_current(std::string_view prefix, const std::filesystem::path& program) {
  for (const auto root : kRoots) {
    if (is_ours(prefix, root, kCopyVerb, kCopySwitch)) return false;
  }
  const std::string wanted = add_verb_command(program);
  for (const auto root : kRoots) {
    if (command_of(prefix, root, kAddVerb) != wanted) return false;
  }
  return true;
}

std::vector<std::string> remove_verbs(std::string_view prefix) {
  std::vector<std::string> notes;
  for (const auto root : kRoots) {
    if (auto note = remove_if_ours(prefix, root, kAddVerb, kAddSwitch)) notes.push_back(std::move(*note));
    for (auto& note : remove_old_copy_verb(prefix, root)) notes.push_back(std::move(note));
  }
  return notes;
}

std::vector<std::string> remove_old_copy_verb(std::string_view prefix, std::string_view root) {
  if (auto note = remove_if_ours(prefix, root, kCopyVerb, kCopySwitch)) return {std::move(*note)};
  return {};
}

}  // namespace tavlin::app
