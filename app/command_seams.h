// Where the command table meets the subsystems that own a command's body: one seam per neighbour,
// each a record of bodies. A body left empty is not built yet, and its command answers
// "<command> is not available in this version". Tests fill the seams with doubles; the program
// fills each as its subsystem lands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/engine.h"
#include "base/unique_fd.h"
#include "platform/app_loop.h"

namespace tavlin::app {

// A JSON reply, or the error text the page shows.
using Reply = std::expected<nlohmann::json, std::string>;

// The sync loop and stamping.
struct SyncLoopSeam {
  // The failure rows that still apply (a JSON list); never fails. Takes the index lock itself.
  std::function<nlohmann::json(AppState&)> list_sync_failures;
  // True when a running transfer with exactly this path was flagged to stop.
  std::function<bool(std::string_view path)> request_transfer_cancel;
  // Hides one attention note from the views until its cause changes.
  std::function<void(AppState&, const Note&)> dismiss;
};

// What start_sign_in hands to the two sign-in threads: the bound loopback listener (they own it from
// then on) and the values the reply is checked and exchanged with.
struct SignInHandOver {
  UniqueFd listener;
  std::uint16_t port = 0;
  platform::AppHandle app;
  std::string state;
  std::string web_base_url;
  std::string code_verifier;
  std::filesystem::path data_folder;
};

// The account, sign-in and keys.
struct AccountSeam {
  // Starts the listener thread and the sign-in worker; they finish the sign-in with an event.
  std::function<void(SignInHandOver)> start_sign_in_threads;
  // The AccountLabel record {signedIn, displayName}; may ask the service, so it runs on the pool.
  std::function<nlohmann::json(AppState&)> account_info;
  std::function<Reply(AppState&)> credits_view;
  std::function<Reply(AppState&)> own_key_setup;
  std::function<Reply(AppState&)> own_key_view;
  // Signs out (the routine emits "signed-out") and gives the words to show.
  std::function<Reply(const platform::AppHandle&, AppState&)> sign_out;
};

// Folders and requests: the watched folders.
struct FoldersSeam {
  std::function<Reply(const platform::AppHandle&)> choose_watch_folder;
  std::function<Reply(AppState&)> watched_folders_list;
  std::function<Reply(AppState&, const std::string& folder)> watched_folder_add;
  std::function<Reply(AppState&, const std::string& folder_key, const std::string& label)> watched_folder_rename;
  std::function<Reply(AppState&, const std::string& folder_key)> watched_folder_remove;
};

// What an action runs with: the loop, the state and the sync control.
struct UiContext {
  platform::AppHandle app;
  std::shared_ptr<AppState> state;
  std::shared_ptr<Engine> engine;
};

// The windows, tray and UI subsystem: its views and preferences.
struct UiSeam {
  std::function<Reply(AppState&, Engine&)> popover_view;
  std::function<Reply(AppState&, Engine&)> gear_menu;
  std::function<Reply(AppState&, Engine&)> status_view;
  std::function<Reply(AppState&)> setup_state;
  std::function<Reply(const platform::AppHandle&, AppState&, const std::string& folder, bool start_with_windows,
                      bool explorer_marks)>
      setup_finish;
  std::function<Reply(AppState&)> prefs_get;
  std::function<Reply(const platform::AppHandle&, AppState&, const std::string& key, const std::string& value)>
      prefs_set;
  std::function<Reply(AppState&, const std::string& folder)> prefs_change_folder;
  std::function<Reply(const platform::AppHandle&, AppState&)> account_sign_out;
};

struct CommandSeams {
  SyncLoopSeam sync_loop;
  AccountSeam account;
  FoldersSeam folders;
  UiSeam ui;
};

}  // namespace tavlin::app
