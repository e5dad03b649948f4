// File observation: one changed file under a watched root becomes a recorded version in the index,
// hashed only when its size or modification time changed. The index lock is taken around each index
// call only, never across the hashing, so the windows and the sync worker are not kept waiting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/guarded.h"
#include "base/sqlite.h"
#include "core/index/file_records.h"
#include "core/index/fingerprint.h"

namespace tavlin::app {

// The file system a folder lies on (st_dev, links followed), or none when it is no folder.
using DeviceOf = std::function<std::optional<std::uint64_t>(const std::filesystem::path& folder)>;
std::optional<std::uint64_t> folder_device(const std::filesystem::path& folder);

// A watched root as it was when watching began: an unplugged drive leaves its mount point as an
// empty folder on another file system, which must not count as the root.
struct RootPlace {
  std::filesystem::path path;  // the folder on disk
  std::optional<std::uint64_t> device;
};
bool root_still_there(const RootPlace& root, const DeviceOf& device_of);

struct Observation {
  Guarded<Connection>& index;
  index::HashPacer& pacer;
  index::SleepFor sleep = index::sleep_thread;
};

// How a file's hold day (by its key) and display path are found.
struct FileNames {
  std::function<std::optional<std::string>(const std::string& key)> hold_day;
  std::function<std::string(const std::filesystem::path& file)> display;
};
// A file that passed the skip rules, as it was when looked at.
struct FileToExamine {
  std::filesystem::path path;
  std::string key;  // path_key
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::optional<std::int64_t> created;
};
// The file when it is a regular one not skipped; none otherwise (an unreadable one is noted).
std::optional<FileToExamine> look_at_file(const std::filesystem::path& file,
                                          const std::optional<std::filesystem::path>& root, const Observation& with);
// The file hashed, ready to be recorded, unless the index knows it unchanged; none when it is, or
// vanished, changed while read or could not be read (which is noted).
std::optional<index::ScannedFile> hash_file(FileToExamine&& file, const index::KnownFile& known,
                                            const Observation& with, const FileNames& names);
// The file filtered, checked against the index and hashed, ready to be recorded; none when there is
// nothing to record (unchanged, skipped, vanished or unreadable, which is noted).
std::optional<index::ScannedFile> examine_file(const std::filesystem::path& file,
                                               const std::optional<std::filesystem::path>& root,
                                               const Observation& with, const FileNames& names);
// Whether the file and a version of it were recorded; every failure is a no. Only regular files
// count: a link, FIFO, socket or device records nothing and is not unreadable.
bool observe_file(const std::filesystem::path& file, const std::optional<std::filesystem::path>& root,
                  const Observation& with, const std::optional<std::string>& hold_day);
// The day's label when the path lies in one of the watched folders (by key), else none.
std::optional<std::string> hold_day_for(const std::vector<std::string>& watched_keys,
                                        const std::filesystem::path& path, const DayClock& day);
std::optional<std::string> hold_day_for_key(const std::vector<std::string>& watched_keys, std::string_view key,
                                            const DayClock& day);
// The keys of every watched folder; none on a read error.
std::vector<std::string> watched_folder_keys(const Connection& index);
// True only when nothing exists at the path (links not followed).
bool path_is_missing(const std::filesystem::path& path);
// Marks the path and everything indexed under it gone, but only while its root is still there.
void mark_path_gone(const std::optional<RootPlace>& root, const std::filesystem::path& path,
                    Guarded<Connection>& index, const DeviceOf& device_of, std::int64_t now);

}  // namespace tavlin::app
