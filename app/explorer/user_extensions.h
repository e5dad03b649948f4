// The shell extensions registered for the user (HKCU only, so no administrator rights): the context
// menu with its "Add to Tavlin" verb and the property sheet page, and the Details column handler.
// Each part is written when its switch is on and removed when it is off; another install's classes
// are never overwritten or deleted.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/explorer/extension_registration.h"
#include "app/state/output_lines.h"

namespace tavlin::app {

// The "Add to Tavlin" verb of the user's Explorer, for the program's path.
struct AddVerbOperations {
  std::function<bool(const std::filesystem::path& program)> current;
  std::function<std::expected<void, std::string>(const std::filesystem::path& program)> add;
  std::function<std::vector<std::string>()> remove;
};

struct UserExtensionsInput {
  bool columns = true;
  bool menu = true;
  std::filesystem::path install_folder;
  std::filesystem::path program;  // empty when the program's path cannot be had
};

// Runs the menu part, then the columns part, printing each line to the sink; answers the menu
// part's outcome, none when the menu is switched off.
std::optional<RegistrationResult> register_user_extensions(const UserExtensionsInput& input, const AddVerbOperations& verbs,
                                                           const OutputLines& sink);

// What a removal of this install's per-user classes reports: each key that went, and a class that
// another install registered, which stays.
struct ClassRemovalReport {
  std::function<void(std::string)> removed;
  std::function<void(std::string_view what, std::string_view registered)> other;
};
// The context menu's command with its two verbs, and the Properties tab with its handler key.
void remove_menu_classes(const std::filesystem::path& install_folder, const ClassRemovalReport& report);
// The badge of an earlier version, and the column handler with its two entries.
void remove_column_classes(const std::filesystem::path& install_folder, const ClassRemovalReport& report);
// The per-user class of the columns' property handler.
void remove_property_handler_class(const std::filesystem::path& install_folder, const ClassRemovalReport& report);

}  // namespace tavlin::app
