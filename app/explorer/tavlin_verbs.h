// The right-click verb "Add to Tavlin" on every file and folder: its current-user registry entries,
// written, checked and removed. The verb starts the program with "--add-to-tavlin" and the item's
// path. The older "Copy to Tavlin" verb is only ever removed. A verb key counts as ours only when its
// command holds our switch; any other key of the same name is left alone.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

// The command text the add verb runs for this program: "EXE" --add-to-tavlin "%1".
std::string add_verb_command(const std::filesystem::path& program);

// Writes the add verb under both roots, removing the old copy verb first; the first registry error
// ends it, with the values written before it kept. The prefix goes in front of every key path.
std::expected<void, std::string> register_add_verb(std::string_view prefix, const std::filesystem::path& program);
// True when both roots hold this program's add command and neither holds the old copy verb.
bool verbs_are_current(std::string_view prefix, const std::filesystem::path& program);
// Deletes our verb keys under both roots; one note line per key deleted.
std::vector<std::string> remove_verbs(std::string_view prefix);
// Deletes the old copy verb of one root ("*" or "Directory") when it is ours.
std::vector<std::string> remove_old_copy_verb(std::string_view prefix, std::string_view root);

}  // namespace tavlin::app
