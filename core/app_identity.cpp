#include "core/app_identity.h"

#include <algorithm>

#include "platform/registry/registry_ops.h"
#include "platform/system/environment.h"

namespace tavlin {

namespace {

constexpr std::string_view kRegistryKey = "Software\\Velquist\\OrvikFilesGarrowick";
constexpr std::string_view kProgIdPrefix = "Velquist.OrvikFiles.";
constexpr std::string_view kCapabilitiesKey = "Software\\Velquist\\OrvikFilesGarrowick\\Capabilities";
constexpr std::string_view kRegisteredApplications = "Software\\RegisteredApplications";
static_assert(kProgIdPrefix.size() == 20);
static_assert(kCapabilitiesKey.size() == 50);

bool has_prog_id_prefix(std::string_view name) {
  return name.size() >= kProgIdPrefix.size() && name.substr(0, kProgIdPrefix.size()) == kProgIdPrefix;
}

std::string join(std::string_view a, std::string_view b) { return std::string(a) + "\\" + std::string(b); }

}  // namespace

AppIdentity app_identity() {
  return {std::string(kAppIdentifier), std::string(kAppIdentifier), std::string(kRegistryKey)};
}

const AppIdentity& process_identity() {
  static const AppIdentity identity = app_identity();
  return identity;
}

std::filesystem::path data_folder(const AppIdentity& identity) {
  return platform::data_home() / identity.identifier;
}

std::vector<std::string> remove_opener_registration() {
  std::vector<std::string> messages;
  const std::string classes = "Software\\Classes";

  std::vector<std::string> extensions = platform::reg_value_names("", join(kCapabilitiesKey, "FileAssociations"));
  for (const char* always : {".pdf", ".jpg", ".jpeg", ".png"}) extensions.emplace_back(always);
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());

  for (const auto& ext : extensions) {
    // A name read from the registry must stay one key name: a "\" in it would reach another key.
    if (ext.empty() || ext.find('\\') != std::string::npos) continue;
    std::string list = join(join(classes, ext), "OpenWithProgids");
    for (const auto& name : platform::reg_value_names("", list)) {
      if (!has_prog_id_prefix(name)) continue;
      if (platform::reg_delete_value("", list, name))
        messages.push_back("opener: removed " + name + " from " + ext + "'s Open with list");
    }
  }

  for (const auto& name : platform::reg_subkey_names("", classes)) {
    if (!has_prog_id_prefix(name)) continue;
    if (platform::reg_delete_key("", join(classes, name))) messages.push_back("opener: removed " + name);
  }

  if (platform::reg_delete_key("", kCapabilitiesKey)) messages.emplace_back("opener: removed Capabilities");

  for (const char* name : {"Tavlin", "Orvik Files"}) {
    auto target = platform::reg_read_text("", kRegisteredApplications, name);
    if (!target || *target != kCapabilitiesKey) continue;
    if (platform::reg_delete_value("", kRegisteredApplications, name))
      messages.push_back(std::string("opener: removed ") + name + " from RegisteredApplications");
  }
  return messages;
}

}  // namespace tavlin
