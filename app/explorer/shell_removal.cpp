/*
 * Undoes the registrations, folder looks, stored program values and keys of this user, and gathers
 * one list of lines about it. Each step appends to that list and the next one runs whatever the
 * last reported, so a failure in one place does not keep the others from being cleaned. The
 * folder-look worker is stopped first, because the looks are put back later in the same run.
 * Signing out comes last and depends on which site the program talks to.
 */
#include "app/explorer/shell_removal.h"

#include <thread>

#include "app/account/sign_out.h"
#include "app/explorer/extension_registration.h"
#include "app/explorer/nav_entry.h"
#include "app/explorer/sidebar.h"
#include "app/explorer/sparse_package.h"
#include "app/explorer/tavlin_verbs.h"
#include "app/explorer/user_extensions.h"
#include "app/looks/folder_look_paths.h"
#include "app/looks/saved_looks.h"
#include "app/state/program_paths.h"
#include "app/web/web_base_url.h"
#include "core/app_identity.h"
#include "platform/registry/registry_ops.h"
#include "platform/shell/shell_notices.h"
#include "platform/system/elevated_run.h"

namespace tavlin::app {

namespace {

constexpr const char* kSchemeKey = "Software\\Classes\\orvikfiles";

void append(RemovalLines& lines, RemovalLines more) {
  for (auto& line : more) lines.push_back(std::move(line));
}

// Lines that tell of registrations, each followed by one association notice when there were any.
void append_with_notice(RemovalLines& lines, RemovalLines more) {
  if (more.empty()) return;
  (void)platform::notify_assoc_changed();
  append(lines, std::move(more));
}

void remove_left_pane(RemovalLines& lines) {
  auto sidebar = make_sidebar();
  if (!sidebar) return;
  // The old folder and the registry keys are handled apart: links that cannot be removed are
  // reported and the keys still go.
  if (auto folder = remove_sidebar_folder(*sidebar); !folder) {
    lines.push_back("sidebar: left something in " + sidebar->old_folder.string() + ": " + folder.error());
  } else {
    lines.push_back("sidebar: removed the links in " + sidebar->old_folder.string());
  }
  // Missing keys count as success here, so the notice is sent and the line added even when there
  // was no entry to remove.
  if (auto entry = remove_nav_entry(sidebar->clsid); !entry) {
    lines.push_back("sidebar: could not remove the entry's keys: " + entry.error().text());
  } else {
    (void)platform::notify_assoc_changed();
    lines.push_back("sidebar: removed the Tavlin entry's keys");
  }
}

void remove_machine_wide(const RemovalInput& input, RemovalLines& lines, const std::function<void(std::string_view)>& err) {
  if (badges_registered(true) || columns_registered()) {
    if (platform::is_user_an_admin()) {
      // Failures of badges and columns are gathered before anything is reported, so "badges:
      // removed" appears only when neither step had any.
      auto failed = remove_badges(true, input.install_folder, err);
      append(failed, remove_columns(input.schema));
      if (failed.empty()) lines.push_back("badges: removed");
      append(lines, std::move(failed));
    } else if (!input.program.empty()) {
      const auto elevate = input.run_elevated ? input.run_elevated : platform::run_elevated;
      // The answer tells only that the elevated program was started, not that it removed anything,
      // hence the wording "asked".
      lines.push_back(elevate(input.program, {"--remove-badges"})
                          ? "badges: asked Windows for permission to remove them"
                          : "badges: could not ask for permission; their identifiers stay until removed by an administrator");
    }
  }
  // The user's own badge registration needs no elevation, so it is removed whatever became of the
  // machine-wide one.
  append(lines, remove_badges(false, input.install_folder, err));
}

// The second callback receives classes that point to another install. They are reported and left,
// because removing them would break that install's extensions.
void remove_user_classes(const std::filesystem::path& install_folder, RemovalLines& lines) {
  const ClassRemovalReport report{[&](std::string line) { lines.push_back(std::move(line)); },
                                  [&](std::string_view what, std::string_view registered) {
                                    lines.push_back(std::string(what) + ": left a registration that isn't this install's (" +
                                                    std::string(registered) + ")");
                                  }};
  remove_menu_classes(install_folder, report);
  remove_column_classes(install_folder, report);
  remove_property_handler_class(install_folder, report);
}

}  // namespace

std::optional<std::string> stop_folder_look_worker(const FolderLookStop& stop) {
  // Raised before the count is first read, so the worker can see it during the whole wait. It
  // stays raised afterwards, even when the wait runs out.
  stop.stopping.store(true);
  const auto started = stop.now();
  auto sleep = stop.sleep ? stop.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  while (stop.pending.load() != 0) {
    // The limit is inclusive and is tested before each sleep: with steps of exactly 5 ms, the wait
    // gives up after 2000 of them. A count of zero returns without sleeping.
    if (stop.now() - started >= std::chrono::seconds(10)) {
      return "folder icon: the background worker was still busy after 10 s; removing anyway";
    }
    sleep(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

RemovalLines remove_program_values() {
  const std::string key = process_identity().registry_key;
  RemovalLines lines;
  for (const char* name : {"IndexPath", "WebBaseUrl", "ExePath"}) {
    if (platform::reg_delete_value("", key, name)) lines.push_back(std::string("app: removed ") + name);
  }
  // The order matters: the key is deleted only after both lists turn out empty, so a value or
  // subkey that something else put there keeps it.
  if (platform::reg_value_names("", key).empty() && platform::reg_subkey_names("", key).empty() &&
      platform::reg_delete_key("", key)) {
    lines.push_back("app: removed " + key);
    // The maker's key holds only this program's here; an empty one is litter of ours.
    remove_empty_keys(platform::Hive::CurrentUser, key.substr(0, key.rfind('\\')));
  }
  return lines;
}

RemovalLines remove_scheme_key() {
  // When no key was deleted there is no line and no notice, which lets the removal run a second
  // time quietly.
  if (!platform::delete_user_key_tree("", kSchemeKey)) return {};
  platform::notify_assoc_changed();
  return {"handoff: removed the orvikfiles:// scheme"};
}

RemovalLines remove_shell_integration(const RemovalInput& input) {
  const auto data_folder = resolve_data_folder();
  if (!data_folder) return {"no app-data directory: nothing to do"};
  RemovalLines lines;
  const auto err = [&](std::string_view line) { lines.emplace_back(line); };
  // Has to come before the looks are put back, or a job still running could change a folder that
  // was just restored. After the time limit the removal goes on and the line tells of it.
  if (auto busy = stop_folder_look_worker(input.folder_looks)) lines.push_back(*busy);
  remove_left_pane(lines);
  remove_machine_wide(input, lines, err);
  if (auto package = remove_sparse_package()) lines.push_back(*package);
  for (const auto& folder : put_back_all_looks(folder_look_paths(*data_folder))) {
    lines.push_back("folder icon: put back " + folder.string());
  }
  append_with_notice(lines, remove_opener_registration());
  append(lines, remove_scheme_key());
  append_with_notice(lines, remove_verbs(""));
  remove_user_classes(input.install_folder, lines);
  append(lines, remove_program_values());
  // A store given by the caller is used in place of the system's, so the sign-out can work on
  // another set of keys.
  append(lines, sign_out_for_removal(input.addresses, input.keys ? *input.keys : *key_store()));
  return lines;
}

RemovalLines sign_out_for_removal(const RemovalAddresses& addresses, KeyStore& store) {
  // Tested before either deletion: keys issued by one site are neither sent to another nor lost
  // while the program points elsewhere. A trailing slash makes no difference to the comparison.
  if (!same_web_base_url(addresses.in_force, addresses.built_in)) {
    return {"account: not using this computer's Tavlin key for " + addresses.in_force + "; it stays in the keychain"};
  }
  remove_own_key();
  return turn_off_all_keys(addresses.in_force, store);
}

}  // namespace tavlin::app
