// What the sync engine asks of the web: the ten operations of `SyncRemote` and the records they
// carry. The engine never talks HTTP itself; `WebRemote` (web_remote.h) implements this over the
// service, and tests may put their own implementation in its place.
//
// A file that changed after it was fingerprinted is never completed on the web: the upload fails
// with `Declined` carrying exactly `kFileChangedMessage` (test it with `is_file_changed`). The
// caller records nothing as sent, drops the resume token of (rel, old fingerprint), and the next
// pass fingerprints and sends the file again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_error.h"

namespace tavlin::sync {

using service::RemoteError;

template <typename T>
using RemoteResult = std::expected<T, RemoteError>;

inline constexpr std::string_view kFileChangedMessage =
    "That file changed while it was being sent. Tavlin will send it again.";

// Whether the error says the file's bytes no longer match the fingerprint it was sent under.
bool is_file_changed(const RemoteError& error);
RemoteError file_changed_error();

// An upload that its stop question ended: the web keeps the parts it received, and an upload with
// the same resume token goes on from there.
inline constexpr std::string_view kUploadStoppedMessage = "Syncing is paused. The file goes on when syncing resumes.";
bool is_upload_stopped(const RemoteError& error);
RemoteError upload_stopped_error();

// A folder that holds a web file, with the names of the folders from its room down.
struct WebPlace {
  std::string folder_id;
  std::vector<std::string> path;

  bool operator==(const WebPlace&) const = default;
};

struct WebChange {
  std::vector<WebPlace> places;
  std::string entity_id;
  std::string title;
  std::optional<std::string> sha256;
  std::uint64_t size = 0;
  std::uint32_t version = 0;
  bool trashed = false;

  bool operator==(const WebChange&) const = default;
};

struct ChangePage {
  std::vector<WebChange> changes;
  std::string cursor;
  bool has_more = false;
};

// A file the web made or placed. Version 0 means the web did not say.
struct WebFile {
  std::string entity_id;
  std::uint32_t version = 0;

  bool operator==(const WebFile&) const = default;
};

struct UploadRequest {
  std::filesystem::path local_path;
  // Folder names from the Tavlin folder down to the file's folder; empty for a file directly in it.
  std::vector<std::string> segments;
  // The file's name as the web shows it.
  std::string title;
  // The fingerprint the caller took: 64 lower-case hex digits.
  std::string sha256;
  std::uint64_t size = 0;
  // The upload id of an earlier upload in parts of this same content.
  std::optional<std::string> resume_token;
  // The file's last write (Unix nanoseconds) when it was fingerprinted; 0 when not known. Before
  // each read for sending, the file must still have this time and the size, else it has changed.
  std::int64_t mtime_ns = 0;
  // Asked before each part is let through the limiter and sent; yes ends the upload with
  // upload_stopped_error().
  std::function<bool()> stop_asked = nullptr;
};

// Called with the id of a newly opened upload in parts, for the caller to keep as the next
// resume token.
using TokenHook = std::function<void(const std::string& upload_id)>;
// Called with (bytes sent, total bytes) as the limiter lets bytes through and parts arrive.
using ProgressHook = std::function<void(std::uint64_t sent, std::uint64_t total)>;

class SyncRemote {
 public:
  virtual ~SyncRemote() = default;

  // One page of the change feed after the cursor; paging is the caller's.
  virtual RemoteResult<ChangePage> web_list_changes(std::string_view cursor) = 0;
  // Writes that version's content to exactly the target path.
  virtual RemoteResult<void> web_download(std::string_view entity_id, std::uint32_t version,
                                          const std::filesystem::path& target) = 0;
  virtual RemoteResult<WebFile> web_upload(const UploadRequest& request, const TokenHook& token_hook) = 0;
  virtual RemoteResult<WebFile> web_upload_with_progress(const UploadRequest& request, const TokenHook& token_hook,
                                                         const ProgressHook& progress_hook) = 0;
  // Has the web place content it already holds (by segments, sha256 and size); none when it would not.
  virtual RemoteResult<std::optional<WebFile>> web_place(const UploadRequest& request) = 0;
  // The web folder id of the segments, made where missing.
  virtual RemoteResult<std::string> web_ensure_folder(const std::vector<std::string>& segments) = 0;
  // The notices of refused rooms, joined with one space; none when there are none.
  virtual std::optional<std::string> web_take_notice() = 0;
  // A file the web no longer has counts as trashed.
  virtual RemoteResult<void> web_trash(std::string_view entity_id) = 0;
  virtual RemoteResult<void> web_rename(std::string_view entity_id, std::string_view new_title) = 0;
  virtual RemoteResult<void> web_move(std::string_view entity_id, const std::vector<std::string>& from,
                                      const std::vector<std::string>& to) = 0;
};

}  // namespace tavlin::sync
