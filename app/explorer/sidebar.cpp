/*
 * Writes the navigation-pane entry for the folder held in a shared SidebarEntry and clears away
 * the older folder of links. The target and the last settled registry revision are each behind a
 * lock, so point_sidebar_at can be called often and skip the keys while nothing has changed. Of
 * the two removals, remove_old_sidebar_folder lists everything first and touches nothing if one
 * entry is unexpected, while remove_sidebar_folder takes what it can and fails when the folder
 * itself stays. The first refuses to act until the target is set to another folder.
 */
#include "app/explorer/sidebar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/explorer/nav_entry.h"
#include "app/folders/orvik_folder_walks.h"
#include "app/looks/desktop_ini.h"
#include "app/looks/folder_look_paths.h"
#include "app/state/output_lines.h"
#include "base/text.h"
#include "core/index/path_keys.h"
#include "platform/files/file_attributes.h"
#include "platform/shell/shell_notices.h"
#include "platform/system/environment.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;

// Matched without regard to ASCII case. remove_sidebar_folder names both by index, so a name added
// here has to be added to its list as well.
constexpr std::string_view kViewFolders[] = {"Rooms", "Shared with me"};

bool is_desktop_ini(const fs::path& name) { return equals_ignoring_ascii_case(name.string(), "desktop.ini"); }

bool is_view_folder_name(const fs::path& name) {
  return std::any_of(std::begin(kViewFolders), std::end(kViewFolders),
                     [&](std::string_view view) { return equals_ignoring_ascii_case(name.string(), view); });
}

// The desktop.ini bytes the system writes for a folder that only gets the columns.
const Bytes& columns_only_file() {
  static const Bytes bytes = encode_utf16_with_bom("[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n");
  return bytes;
}

// True when the file's bytes are a leading part of columns_only_file, so a file cut short, even an
// empty one, counts as the system's own.
bool is_own_desktop_ini(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const Bytes& own = columns_only_file();
  // One byte more than the own content is asked for. A file that starts the same but goes on then
  // reads as own.size() + 1 bytes and is turned down by the size check.
  Bytes bytes(own.size() + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the stream's eof and fail bits, which is expected here;
  // bad is left for a real read error.
  if (in.bad()) return false;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes.size() <= own.size() && std::equal(bytes.begin(), bytes.end(), own.begin());
}

// The folder's entries named desktop.ini in any letter case (Windows' file names ignore it).
std::vector<fs::path> desktop_ini_files(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  // A folder that is missing or cannot be opened gives an empty list, so callers need no check of
  // their own.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_desktop_ini(it->path().filename())) found.push_back(it->path());
  return found;
}

// What may be removed from the old folder, sorted by how it has to be removed. It is complete
// before the first removal starts.
struct Listing {
  std::vector<fs::path> links;
  std::vector<fs::path> view_folders;
  std::vector<fs::path> loose_ini;
};

// A directory, not a link, that lists only plain desktop.ini files.
bool holds_only_desktop_ini(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    // symlink_status does not follow links, so a link named desktop.ini is not a regular file and
    // makes the answer false. An empty folder answers true.
    const auto status = it->symlink_status(ec);
    if (ec || !is_desktop_ini(it->path().filename()) || status.type() != fs::file_type::regular) return false;
  }
  // An increment that fails turns the iterator into the end one, so the loop stops and the error
  // shows up only here.
  return !ec;
}

// Sorts every entry or fails at the first one that fits no group, so a single "notes.txt" keeps
// the whole folder and gives "notes.txt is a real file or folder".
std::expected<Listing, std::string> list_old_folder(const fs::path& folder) {
  Listing listing;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::unexpected(std::string("it could not be read"));
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(std::string("an entry could not be read"));
    const fs::path path = it->path();
    const auto status = it->symlink_status(ec);
    if (ec) return std::unexpected(std::string("an entry could not be read"));
    const fs::path name = path.filename();
    // Links are sorted out first, so a link named "Rooms" or "desktop.ini" is removed as a link
    // and what it points to is never looked at.
    if (status.type() == fs::file_type::symlink) listing.links.push_back(path);
    else if (is_desktop_ini(name) && status.type() != fs::file_type::directory) listing.loose_ini.push_back(path);
    else if (is_view_folder_name(name) && status.type() == fs::file_type::directory && holds_only_desktop_ini(path))
      listing.view_folders.push_back(path);
    else return std::unexpected(index::path_text(name) + " is a real file or folder");
  }
  if (ec) return std::unexpected(std::string("an entry could not be read"));
  return listing;
}

OldFolderOutcome left(std::string reason) { return {OldFolderKind::Left, 0, std::move(reason)}; }

void remove_parent_if_empty(const fs::path& folder) {
  // Only an empty "Orvik Files" folder goes; anything in it keeps it.
  (void)::rmdir(folder.parent_path().c_str());
}

// Stops at the first link or folder that cannot be removed. What went before it stays removed, and
// the outcome then carries the reason and a count of 0.
OldFolderOutcome remove_listed(const SidebarEntry& sidebar, const Listing& listing, const RetrySleep& sleep) {
  // Counts links and view folders but not desktop.ini files: two links and two view folders give
  // 4.
  int removed = 0;
  for (const auto& link : listing.links) {
    if (auto done = platform::remove_junction(link); !done) return left("a link could not be removed: " + done.error());
    ++removed;
  }
  for (const auto& view : listing.view_folders) {
    for (const auto& ini : desktop_ini_files(view))
      (void)remove_file_with_retry(ini, sleep);  // the folder's own removal below decides
    clear_attributes(view);
    // The call answers an error code, so a true value means the folder is still there.
    if (auto error = remove_empty_folder_with_retry(view, sleep)) return left("a view folder could not be removed: " + error.message());
    ++removed;
  }
  // A file that stays is not reported here: the folder is then not empty and its own removal below
  // fails.
  for (const auto& ini : listing.loose_ini) (void)remove_file_with_retry(ini, sleep);
  clear_attributes(sidebar.old_folder);
  if (auto error = remove_empty_folder_with_retry(sidebar.old_folder, sleep))
    return left("the folder could not be removed: " + error.message());
  remove_parent_if_empty(sidebar.old_folder);
  return {OldFolderKind::Removed, removed, {}};
}

}  // namespace

// An empty LOCALAPPDATA counts as unset, since the old folder would otherwise become a relative
// path.
SidebarPtr make_sidebar() {
  const auto local = platform::env_var("LOCALAPPDATA");
  if (!local || local->empty()) return nullptr;
  auto sidebar = std::make_shared<SidebarEntry>();
  sidebar->clsid = std::string(shell::kNavigationPaneClass.text);
  sidebar->old_folder = fs::path(*local) / "Orvik Files" / "Sidebar";
  return sidebar;
}

// Only stores the target and hands the same record back for use in one expression; the registry is
// not touched.
SidebarEntry& sidebar_with_target(SidebarEntry& sidebar, const fs::path& folder) {
  *sidebar.target.lock() = folder;
  return sidebar;
}

// The lock lasts until the end of the expression, and value_or returns a copy, so the caller holds
// no reference into the guarded value.
fs::path sidebar_target(SidebarEntry& sidebar) { return sidebar.target.lock()->value_or(sidebar.old_folder); }

// Writes the entry without looking at what is there. The notice is sent after the write, so that
// Explorer finds the new keys when it looks.
platform::RegResult<void> register_sidebar_entry(SidebarEntry& sidebar, const fs::path& icon_file) {
  if (auto done = register_nav_entry(sidebar.clsid, sidebar_target(sidebar), icon_file); !done) return done;
  (void)platform::notify_assoc_changed();  // a lost notice only delays Explorer's look
  return {};
}

// Stores the folder first, then writes the keys only if an entry is registered and is out of date.
// False means nothing was written, which includes an entry that is not registered: the folder is
// then remembered for a later registration.
platform::RegResult<bool> point_sidebar_at(SidebarEntry& sidebar, const fs::path& folder, const fs::path& icon_file) {
  bool same = false;
  {
    auto target = sidebar.target.lock();
    // Compared before the new folder is stored, otherwise the two would always match. A record
    // without a target counts as changed. The block also ends the lock before sidebar_target takes
    // it again below.
    same = target->has_value() && index::path_key(**target) == index::path_key(folder);
    *target = folder;
  }
  // The walk step asks every few seconds: the keys are read again only after a write to the hive.
  const auto revision = platform::registry().revision(platform::Hive::CurrentUser);
  {
    auto settled = sidebar.settled_at.lock();
    // Without a revision this shortcut is never taken and the keys are read on each call.
    if (same && revision && *settled == *revision) return false;
    *settled = std::nullopt;
  }
  // Remembers the revision that was read before the keys were looked at. If another process writes
  // in between, the stored number is already old and the next call reads the keys again.
  const auto settle = [&] {
    if (revision) *sidebar.settled_at.lock() = *revision;
    return false;
  };
  if (!nav_entry_registered(sidebar.clsid)) return settle();
  // A changed folder skips this check and goes straight to the write.
  if (same && nav_entry_current(sidebar.clsid, folder)) return settle();
  // settled_at stays empty from here on, after a failure as after a success, so the next call
  // reads the keys again before it settles.
  if (auto done = register_nav_entry(sidebar.clsid, sidebar_target(sidebar), icon_file); !done)
    return std::unexpected(done.error());
  (void)platform::notify_assoc_changed();
  return true;
}

// With no target set, sidebar_target answers the old folder itself, so this refuses until the
// entry points elsewhere.
OldFolderOutcome remove_old_sidebar_folder(SidebarEntry& sidebar, const RetrySleep& sleep) {
  if (index::path_key(sidebar_target(sidebar)) == index::path_key(sidebar.old_folder))
    return left("the entry still shows this folder");
  // lstat looks at the path itself, so a link in place of the folder is seen as a link. When it
  // fails the answer is the default outcome, NothingThere.
  struct stat info {};
  if (::lstat(sidebar.old_folder.c_str(), &info) != 0) return {};
  // A link, to a folder or not, is no folder here; "it is a link itself" is a junction, which Linux has not.
  if (!S_ISDIR(info.st_mode)) return left("it is not a folder");
  auto listing = list_old_folder(sidebar.old_folder);
  if (!listing) return left(listing.error());
  return remove_listed(sidebar, *listing, sleep);
}

std::string old_sidebar_folder_report(SidebarEntry& sidebar, const RetrySleep& sleep) {
  const auto outcome = remove_old_sidebar_folder(sidebar, sleep);
  switch (outcome.kind) {
    case OldFolderKind::NothingThere: return "sidebar: no old Sidebar folder to remove";
    case OldFolderKind::Removed:
      return "sidebar: removed the old Sidebar folder (" + std::to_string(outcome.removed) +
             " link(s); no file was moved or deleted)";
    case OldFolderKind::Left: break;
  }
  return "sidebar: left the old Sidebar folder in place (" + outcome.reason + ")";
}

// The icon file comes first because the entry refers to it; if it fails, the registry is not
// touched. An old folder that stays is no failure, just a different report line.
std::expected<std::string, std::string> add_sidebar_entry(SidebarEntry& sidebar, const std::filesystem::path& data_folder) {
  const auto paths = folder_look_paths(data_folder);
  if (auto icon = ensure_folder_icon_file(paths); !icon) return std::unexpected(icon.error());
  if (auto entry = register_sidebar_entry(sidebar, paths.icon_file); !entry) return std::unexpected(entry.error().text());
  return old_sidebar_folder_report(sidebar);
}

// Goes on past entries it cannot remove and prints them; the result depends on whether the old
// folder itself is gone at the end.
std::expected<void, std::string> remove_sidebar_folder(SidebarEntry& sidebar, const RetrySleep& sleep) {
  const fs::path& old = sidebar.old_folder;
  for (const fs::path& folder : {old, old / kViewFolders[0], old / kViewFolders[1]}) {
    for (const auto& ini : desktop_ini_files(folder)) {
      // Unlike the old-folder clean-up, this one checks the content, so a desktop.ini with other
      // text stays and keeps its folder.
      if (platform::is_reparse_point(ini) || !is_own_desktop_ini(ini)) continue;
      clear_attributes(ini);
      (void)remove_file_with_retry(ini, sleep);  // a desktop.ini that stays keeps its folder, reported below
      clear_attributes(folder);
    }
  }
  std::error_code ec;
  for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    auto removed = platform::remove_junction(path);
    if (removed) continue;
    // Reached when the entry is no link. A view folder goes if it is empty by now, which the loop
    // above brought about when it held just the system's file.
    if (is_view_folder_name(path.filename()) && !remove_empty_folder_with_retry(path, sleep)) continue;
    print_err("sidebar: left " + index::path_text(path) + " alone: " + removed.error());
  }
  // A folder that was never there counts as removed, so running the removal twice succeeds.
  if (auto error = remove_empty_folder_with_retry(old, sleep); error && error != std::errc::no_such_file_or_directory)
    return std::unexpected(error.message());
  remove_parent_if_empty(old);
  return {};
}

}  // namespace tavlin::app
