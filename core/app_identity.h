// The program's three names on the computer: the application identifier (which names the data
// folder), the service name of its credential-store entries and its registry key under HKCU. Also
// the clean-up of an old registration of the program as a file opener.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin {

struct AppIdentity {
  std::string identifier;
  std::string credential_service;
  std::string registry_key;
};

inline constexpr std::string_view kAppIdentifier = "com.velquist.orvik.files.garrowick";
static_assert(kAppIdentifier.size() == 34);

AppIdentity app_identity();
// The identity shared by the whole process, made once on first use.
const AppIdentity& process_identity();
// The per-user data folder: the application-data folder (the XDG data home) joined with the identifier.
std::filesystem::path data_folder(const AppIdentity& identity);

// Removes the program's ProgIDs from the Open with lists, its ProgID keys, its Capabilities key and the
// RegisteredApplications values that point to it, all under HKCU; returns a message per removal.
// Registrations of other programs are left alone, and nothing here fails as a whole.
std::vector<std::string> remove_opener_registration();

}  // namespace tavlin
