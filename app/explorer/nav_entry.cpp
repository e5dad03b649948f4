#include "app/explorer/nav_entry.h"

#include "app/explorer/extension_registration.h"
#include "base/text.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kNameSpace = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\";
constexpr std::string_view kNewStartPanel =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";

std::string native_key(std::string_view clsid) { return "Software\\Classes\\CLSID\\" + std::string(clsid); }
std::string wow_key(std::string_view clsid) { return "Software\\Classes\\Wow6432Node\\CLSID\\" + std::string(clsid); }
std::string namespace_key(std::string_view clsid) { return std::string(kNameSpace) + std::string(clsid); }

platform::RegResult<void> write_nav_class_key(const std::string& key, const std::filesystem::path& target,
                                              const std::filesystem::path& icon_file) {
  struct Row {
    std::string key;
    std::string_view name;
    RegValue value;
  };
  const Row rows[] = {
      {key, "", RegValue::sz("Tavlin")},
      {key, "System.IsPinnedToNameSpaceTree", RegValue::dword(1)},
      {key, "SortOrderIndex", RegValue::dword(66)},
      {key + "\\DefaultIcon", "", RegValue::sz(icon_file.string() + ",0")},
      {key + "\\InProcServer32", "", RegValue::sz("%SystemRoot%\\system32\\shell32.dll")},
      {key + "\\Instance", "CLSID", RegValue::sz("{0E5AAE11-A475-4c5b-AB00-C66DE400274E}")},
      {key + "\\Instance\\InitPropertyBag", "Attributes", RegValue::dword(0x11)},
      {key + "\\Instance\\InitPropertyBag", "TargetFolderPath", RegValue::sz(target.string())},
      {key + "\\ShellFolder", "FolderValueFlags", RegValue::dword(0x28)},
      {key + "\\ShellFolder", "Attributes", RegValue::dword(0xF080004D)},
  };
  for (const auto& row : rows)
    if (auto done = write_value(Hive::CurrentUser, row.key, row.name, row.value); !done) return done;
  return {};
}

bool opens(std::string_view key) { return platform::registry().open_key(Hive::CurrentUser, key, platform::Access::Read).has_value(); }

platform::RegResult<void> passed_over_if_missing(platform::RegResult<void> result) {
  if (!result && result.error().code == platform::kErrorFileNotFound) return {};
  return result;
}

}  // namespace

platform::RegResult<void> register_nav_entry(std::string_view clsid, const std::filesystem::path& target,
                                             const std::filesystem::path& icon_file) {
  if (auto done = write_nav_class_key(native_key(clsid), target, icon_file); !done) return done;
  if (auto done = write_nav_class_key(wow_key(clsid), target, icon_file); !done) return done;
  if (auto done = write_text(Hive::CurrentUser, namespace_key(clsid), "", "Tavlin"); !done) return done;
  return write_value(Hive::CurrentUser, kNewStartPanel, clsid, RegValue::dword(1));
}

bool nav_entry_registered(std::string_view clsid) { return opens(native_key(clsid)) || opens(namespace_key(clsid)); }

bool nav_entry_current(std::string_view clsid, const std::filesystem::path& target) {
  return entry_shows_folder(Hive::CurrentUser, native_key(clsid), target) &&
         entry_shows_folder(Hive::CurrentUser, wow_key(clsid), target) && opens(namespace_key(clsid));
}

platform::RegResult<void> remove_nav_entry(std::string_view clsid) {
  auto& reg = platform::registry();
  for (const auto& key : {native_key(clsid), wow_key(clsid), namespace_key(clsid)})
    if (auto done = passed_over_if_missing(reg.delete_tree(Hive::CurrentUser, key)); !done) return done;
  auto opened = passed_over_if_missing(reg.open_key(Hive::CurrentUser, kNewStartPanel, platform::Access::All));
  if (!opened || !reg.open_key(Hive::CurrentUser, kNewStartPanel, platform::Access::Read)) return opened;
  return passed_over_if_missing(reg.delete_value(Hive::CurrentUser, kNewStartPanel, clsid));
}

bool entry_shows_folder(Hive root, std::string_view key, const std::filesystem::path& folder) {
  auto& reg = platform::registry();
  if (!reg.open_key(root, key, platform::Access::Read)) return false;
  const auto pinned = reg.get_value(root, key, "System.IsPinnedToNameSpaceTree");
  if (!pinned || pinned->number() != std::optional<std::uint32_t>(1)) return false;
  const auto target = read_text(root, std::string(key) + "\\Instance\\InitPropertyBag", "TargetFolderPath");
  if (!target) return false;
  const std::string wanted = folder.string();
  return target->size() == wanted.size() && equals_ignoring_ascii_case(*target, wanted);
}

}  // namespace tavlin::app
