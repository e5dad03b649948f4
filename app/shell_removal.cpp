/*
 * Takes back what the program set up for the user when it is removed: the background worker, its
 * registry values, the link scheme and its keys. Each step stands alone and hands back text for
 * the caller to report, and returns nothing when it has nothing to tell.
 */
#include "app/shell_removal.h"

#include <thread>

#include "app/sign_out.h"
#include "app/web_base_url.h"
#include "core/app_identity.h"
#include "platform/registry_ops.h"
#include "platform/shell_notices.h"

namespace tavlin::app {

namespace {

constexpr const char* kSchemeKey = "Software\\Classes\\orvikfiles";

}  // namespace

// Raises the stop flag before waiting, then polls the pending count every 5 ms. The count is read
// before the deadline, so work that ends during the last sleep still counts as finished.
std::optional<std::string> stop_folder_look_worker(const FolderLookStop& stop) {
  stop.stopping.store(true);
  const auto started = stop.now();
  auto sleep = stop.sleep ? stop.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  while (stop.pending.load() != 0) {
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
  // The key itself goes only once it holds no values and no subkeys, so anything beyond the three
  // names above keeps it.
  if (platform::reg_value_names("", key).empty() && platform::reg_subkey_names("", key).empty() &&
      platform::reg_delete_key("", key)) {
    lines.push_back("app: removed " + key);
  }
  return lines;
}

RemovalLines remove_scheme_key() {
  if (!platform::delete_user_key_tree("", kSchemeKey)) return {};
  platform::notify_assoc_changed();
  return {"handoff: removed the orvikfiles:// scheme"};
}

// Keys are given up only when the address in force matches the built-in one. Otherwise nothing is
// removed, and the single line returned says so.
RemovalLines sign_out_for_removal(const RemovalAddresses& addresses, KeyStore& store) {
  if (!same_web_base_url(addresses.in_force, addresses.built_in)) {
    return {"account: not using this computer's Tavlin key for " + addresses.in_force + "; it stays in the keychain"};
  }
  remove_own_key();
  return turn_off_all_keys(addresses.in_force, store);
}

}  // namespace tavlin::app
