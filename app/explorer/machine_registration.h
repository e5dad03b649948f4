// The machine-wide registrations (HKLM, administrator rights): the two overlay badges, and the
// property handler behind the Stamped, Shared and Also in columns with its schema, the file types'
// property handlers (the replaced ones kept in OriginalHandlers), the machine-wide Properties tab,
// the own folder type and the Details lists. The removals never stop at a failure and answer a line
// for each one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/explorer/extension_registration.h"

namespace tavlin::app {

// The 25 file extensions that get the property handler, in order.
const std::vector<std::string>& property_handler_extensions();

// The property system's schema calls (HRESULTs); the platform's by default.
struct SchemaCalls {
  std::function<std::int32_t(const std::filesystem::path&)> register_schema;
  std::function<std::int32_t(const std::filesystem::path&)> unregister_schema;
  static SchemaCalls platform();
};

// <ProgramData>/Orvik Files/OrvikFiles.propdesc (C:\ProgramData when ProgramData is unset).
std::filesystem::path propdesc_path();

RegistrationResult register_overlay_handler(const std::optional<std::filesystem::path>& module,
                                            const std::filesystem::path& install_folder, bool machine_wide);
bool badges_registered(bool machine_wide);
// Whether a machine-wide badge identifier names the class: the per-user class must then stay.
bool machine_badge_names(std::string_view clsid);
// Writes the per-user badge classes back where the machine-wide identifiers name them and they are
// missing or not this module; AlreadyCurrent when nothing was needed.
RegistrationResult restore_badge_classes(const std::optional<std::filesystem::path>& module,
                                         const std::filesystem::path& install_folder);
// The badges line of the registration switches.
std::string register_badges(const std::filesystem::path& install_folder);
// Answers the lines of what could not be removed; another install's classes are reported on `err`.
std::vector<std::string> remove_badges(bool machine_wide, const std::filesystem::path& install_folder,
                                       const std::function<void(std::string_view)>& err);

std::string register_columns(const std::filesystem::path& install_folder, const SchemaCalls& schema);
bool columns_registered();
std::vector<std::string> remove_columns(const SchemaCalls& schema);
void register_machine_property_sheet(const std::filesystem::path& install_folder);
platform::RegResult<void> register_folder_type();

}  // namespace tavlin::app
