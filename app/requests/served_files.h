// Sending a file of this computer to the web on another device's behalf (file requests and kept
// copies): which files may be served, how one is opened for serving, and the upload of one local
// file into "Just added" under a name tagged with its device-local id.
//
// A file is served only when its path lies strictly inside a watched folder or the Tavlin folder,
// name for name and letter for letter, and it opens from that folder's own descriptor one name at a
// time without following any link and without blocking, as a regular file; its size, time and
// fingerprint all come from that open file, so a link or FIFO put in its place (or in place of a
// folder on its way) is never read. The index's lower-cased keys find files; they never decide this.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_state.h"
#include "base/unique_fd.h"
#include "core/sync/sync_log.h"
#include "core/sync/web_remote.h"

namespace tavlin::app {

inline constexpr std::uint64_t kServedSizeCap = 2'147'483'648;

// True when the path lies below a root, name for name and letter for letter; a root itself is not
// inside.
bool is_under_any(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots);

// The watched folders' paths (a failed read gives none) and the Tavlin folder, read under the index lock.
std::vector<std::filesystem::path> served_roots(AppState& state);

struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t modified_unix = 0;  // 0 before 1970
  bool operator==(const FileFacts&) const = default;
};

// A file opened for serving. `fd` is empty in doubles of the hosts.
struct ServedFile {
  std::filesystem::path real_path;
  FileFacts facts;
  std::int64_t modified_ns = 0;
  std::shared_ptr<UniqueFd> fd;
};

enum class ServeRefusal { NotServed, NotThere };

// The indexed path opened below the root that holds it, and found regular; `real_path` is the
// root's real path with the names below it.
std::expected<ServedFile, ServeRefusal> open_served_file(const std::filesystem::path& indexed_path,
                                                         const std::vector<std::filesystem::path>& roots);
// The facts of the path itself, a link not followed; none unless it is a regular file.
std::optional<FileFacts> file_facts(const std::filesystem::path& path);

struct UploadOutcome {
  struct Uploaded {
    std::string entity_id;
  };
  struct TooLarge {};
  struct TryLater {
    std::string text;
  };
  struct Refused {
    std::string text;
  };
  // The upload met other bytes than those fingerprinted, and completed nothing.
  struct Changed {};
  std::variant<Uploaded, TooLarge, TryLater, Refused, Changed> kind;
};

// "Budget 2024 (a1b2c3d4).xlsx" for Budget 2024.xlsx and the id a1b2-c3d4-e5f6-0789.
std::string upload_name(const std::filesystem::path& path, std::string_view device_local_id);
// How a failed upload counts.
UploadOutcome upload_outcome_of(const service::RemoteError& error);

// The upload client of both hosts: the sync web with the current credential, the rates of the
// limit preferences as they stand, and the sync log.
struct ServedUploader {
  std::shared_ptr<sync::WebRemote> remote;
  std::shared_ptr<sync::SyncLog> log;
};
ServedUploader served_uploader(const std::shared_ptr<AppState>& state);

// The file goes by its real path, checked against the fingerprint and its time as it is read.
UploadOutcome upload_local_file(sync::WebRemote& remote, const ServedFile& file, std::string_view device_local_id,
                                std::string_view fingerprint);

}  // namespace tavlin::app
