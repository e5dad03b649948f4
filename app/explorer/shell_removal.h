// Removal of everything the program put into the file manager and the registry for this user, the
// work of --remove-shell-integration. Only what this install registered goes; every step adds its
// line to the report and nothing stops the removal but a missing data folder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/key_store.h"
#include "app/explorer/machine_registration.h"

namespace tavlin::app {

using RemovalLines = std::vector<std::string>;

// The folder-look worker's flag and count, and the clock and sleep of the wait for it.
struct FolderLookStop {
  std::atomic<bool>& stopping;
  std::atomic<std::uint64_t>& pending;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
// Stops the worker and waits for its jobs, at most 10 s; the line when it was still busy.
std::optional<std::string> stop_folder_look_worker(const FolderLookStop& stop);

// The program's own values for the extensions, then its key when nothing else is left in it.
RemovalLines remove_program_values();
// The handoff scheme key; its line when it went.
RemovalLines remove_scheme_key();

// The web address the program talks to, and the one its stored keys were issued for.
struct RemovalAddresses {
  std::string in_force;
  std::string built_in;
};
// Forgets the own signing key, then turns both service keys off and removes them; when the program
// talks to another site than the keys', nothing is sent or removed.
RemovalLines sign_out_for_removal(const RemovalAddresses& addresses, KeyStore& store);

struct RemovalInput {
  std::filesystem::path install_folder;  // empty when the program's path cannot be had
  std::filesystem::path program;
  RemovalAddresses addresses;
  FolderLookStop folder_looks;
  SchemaCalls schema = SchemaCalls::platform();
  // Asks for the machine-wide removal with administrator rights; whether it started.
  std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)> run_elevated;
  std::shared_ptr<KeyStore> keys;
};
RemovalLines remove_shell_integration(const RemovalInput& input);

}  // namespace tavlin::app
