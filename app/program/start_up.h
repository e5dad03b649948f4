// The set-up step: run once on the loop thread before any window exists. It opens the data folder
// and the local index, publishes the three registry values the shell extensions read, builds and
// registers the shared state, starts the long-lived threads in their order and opens the first
// window.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program/start_up_seams.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

struct StartUpInputs {
  std::vector<std::string> args;      // the program path first
  std::string web_base_url;           // the address in force
  bool use_stored_key = true;         // false when the address is not the one the key was issued for
  std::filesystem::path program_path;  // empty when it cannot be had
  // Reads the stored sign-in credential; empty: this installation's entry in the credential store.
  std::function<std::optional<std::string>()> stored_credential;
};

// Errors are the fatal texts ("app data dir must resolve: …", "local index must open: …") or the
// tray's and the first window's failures.
std::expected<void, std::string> start_up(const platform::AppHandle& app, const StartUpInputs& inputs,
                                          const StartUpSeams& seams, const OutputLines& out);

}  // namespace tavlin::app
