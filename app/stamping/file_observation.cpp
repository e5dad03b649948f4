/*
 * Takes a path through stages that each return none to stop: look_at_file filters it and reads its
 * metadata, the index says whether that metadata is known, and hash_file fingerprints the content
 * and reads the metadata again. examine_file chains these, and observe_file records the result.
 * The size and time read before hashing are the ones recorded, so the later check must compare
 * against them. Separate helpers find a file's hold day and mark vanished paths as gone.
 */
#include "app/stamping/file_observation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "core/index/gone_files.h"
#include "core/index/path_keys.h"
#include "core/index/path_rules.h"
#include "core/sync/gentle_pacing.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

struct Meta {
  int error = 0;  // errno of a failed read
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::optional<std::int64_t> created;
  // The creation time is left out, so hash_file can compare against a value built without one.
  bool operator==(const Meta& other) const {
    return error == other.error && regular == other.regular && size == other.size && modified == other.modified;
  }
};

// Describes a link itself, not its target, so a link comes back as not regular.
Meta own_metadata(const fs::path& file) {
  struct statx details {};
  Meta meta;
  if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
              &details) != 0) {
    meta.error = errno;
    return meta;
  }
  meta.regular = S_ISREG(details.stx_mode);
  meta.size = static_cast<std::int64_t>(details.stx_size);
  // Whole seconds, with times before 1970 raised to 0: a stored -5 becomes 0.
  meta.modified = std::max<std::int64_t>(details.stx_mtime.tv_sec, 0);
  // The mask tells whether the file system supplied a creation time; without the bit the field
  // means nothing.
  if ((details.stx_mask & STATX_BTIME) != 0 && details.stx_btime.tv_sec >= 0) meta.created = details.stx_btime.tv_sec;
  return meta;
}

// ENOTDIR arises when a folder on the way has been replaced by a file, so the path is just as
// absent as with ENOENT.
bool nothing_there(int error) { return error == ENOENT || error == ENOTDIR; }

// A name that is not UTF-8 gets a key it shares with others and a display path that names nothing.
bool names_are_text(const fs::path& file, const std::optional<fs::path>& root) {
  // Only the part below the root has to be UTF-8, so an odd name above the root does not rule out
  // its files. lexically_relative gives an empty path when it cannot relate the two, and then the
  // whole path is checked.
  const fs::path below = root ? file.lexically_relative(*root) : file;
  const fs::path& checked = below.empty() ? file : below;
  return std::ranges::all_of(checked, [](const fs::path& part) { return is_valid_utf8(part.native()); });
}

void note_unreadable(Guarded<Connection>& index, const fs::path& file) {
  (void)index::mark_unreadable(*index.lock(), file, now_unix());
}

}  // namespace

std::optional<std::uint64_t> folder_device(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_dev);
}

bool root_still_there(const RootPlace& root, const DeviceOf& device_of) {
  const auto device = device_of(root.path);
  // A root recorded without a device passes as long as it is a folder. One recorded on device 7
  // and now found on device 9 does not.
  return device && (!root.device || *device == *root.device);
}

std::optional<FileToExamine> look_at_file(const fs::path& file, const std::optional<fs::path>& root,
                                          const Observation& with) {
  // These rules come before any disk access, so a skipped file is never marked unreadable.
  if (index::file_skip_reason(file, root) || !names_are_text(file, root)) return std::nullopt;
  const Meta before = own_metadata(file);
  if (before.error != 0) {
    if (!nothing_there(before.error)) note_unreadable(with.index, file);
    return std::nullopt;
  }
  if (!before.regular) return std::nullopt;
  return FileToExamine{file, index::path_key(file), before.size, before.modified, before.created};
}

std::optional<index::ScannedFile> hash_file(FileToExamine&& file, const index::KnownFile& known,
                                           const Observation& with, const FileNames& names) {
  // Tested before a permit is taken, so an unchanged file does not wait for its turn to hash.
  if (known.unchanged) return std::nullopt;
  std::expected<std::string, index::HashError> hashed;
  {
    // The block ends the permit with the hashing; the checks and index calls below run without it.
    sync::HashPermit permit;
    hashed = index::sha256_file_no_links(file.path, with.pacer, with.sleep);
  }
  if (!hashed) {
    const auto& error = hashed.error();
    const bool vanished = error.kind == index::HashError::Kind::Open && nothing_there(error.code.value());
    // ELOOP is what an open that refuses links reports for a link, so a file swapped for one since
    // the look is dropped without an unreadable mark.
    const bool not_plain = error.kind == index::HashError::Kind::NotRegularFile || error.code.value() == ELOOP;
    if (!vanished && !not_plain) note_unreadable(with.index, file.path);
    return std::nullopt;
  }
  // Changed since it was looked at: the fingerprint is of mixed content, and the change brings its own event.
  if (own_metadata(file.path) != Meta{0, true, file.size, file.modified, {}}) return std::nullopt;
  // Found before the return because the braces below are evaluated left to right and their first
  // item moves file.key away.
  auto hold_day = names.hold_day(file.key);
  return index::ScannedFile{std::move(file.key), names.display(file.path), std::move(*hashed), file.size,
                            file.modified,       file.created,            std::move(hold_day), known.unreadable};
}

std::optional<index::ScannedFile> examine_file(const fs::path& file, const std::optional<fs::path>& root,
                                              const Observation& with, const FileNames& names) {
  auto looked = look_at_file(file, root, with);
  if (!looked) return std::nullopt;
  // The lock is a temporary that ends with this statement, so it is free again before hash_file
  // starts.
  auto known = index::known_file(*with.index.lock(), looked->key, looked->size, looked->modified);
  if (!known) return std::nullopt;
  return hash_file(std::move(*looked), *known, with, names);
}

bool observe_file(const fs::path& file, const std::optional<fs::path>& root, const Observation& with,
                  const std::optional<std::string>& hold_day) {
  // The day was already chosen by the caller, so the key passed in is ignored.
  const FileNames names{[&](const std::string&) { return hold_day; },
                        [](const fs::path& path) { return index::path_text(index::display_path_for(path)); }};
  auto ready = examine_file(file, root, with, names);
  return ready && index::record_scanned_file(*with.index.lock(), *ready).has_value();
}

std::optional<std::string> hold_day_for(const std::vector<std::string>& watched_keys, const fs::path& path,
                                        const DayClock& day) {
  return hold_day_for_key(watched_keys, index::path_key(path), day);
}

std::optional<std::string> hold_day_for_key(const std::vector<std::string>& watched_keys, std::string_view key,
                                            const DayClock& day) {
  // Every matching folder yields the same day, so the first match is enough and the order of the
  // keys does not matter.
  for (const auto& folder : watched_keys)
    if (key.starts_with(index::folder_prefix(folder))) return day.day;
  return std::nullopt;
}

std::vector<std::string> watched_folder_keys(const Connection& index) {
  std::vector<std::string> keys;
  auto folders = index::list_watched_folders(index);
  // A failed read looks like having no watched folders, so no path gets a hold day from the
  // result.
  if (!folders) return keys;
  for (const auto& folder : *folders) keys.push_back(index::path_key(folder.path));
  return keys;
}

bool path_is_missing(const fs::path& path) {
  struct stat info {};
  // errno is read only after lstat has failed. Other failures, such as a denied permission, do not
  // count as missing.
  return ::lstat(path.c_str(), &info) != 0 && nothing_there(errno);
}

void mark_path_gone(const std::optional<RootPlace>& root, const fs::path& path, Guarded<Connection>& index,
                    const DeviceOf& device_of, std::int64_t now) {
  // Without this check, unplugging a drive would mark all its files gone. It runs before the index
  // lock is taken.
  if (!root || !root_still_there(*root, device_of)) return;
  (void)index::mark_gone(*index.lock(), path, now);
}

}  // namespace tavlin::app
