#include "core/sync/web_upload.h"

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <set>

#include "base/encoding.h"
#include "base/sha256.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "core/service/url.h"
#include "core/sync/json_reads.h"
#include "core/sync/local_tree.h"
#include "core/sync/read_ahead_thread.h"
#include "core/sync/web_remote.h"

namespace tavlin::sync {
namespace {

using service::percent_encode_segment;
using Json = nlohmann::json;

constexpr std::string_view kUnreadable = "That file could not be read. Is it open in another app?";
constexpr std::string_view kUploadNotOpened = "Tavlin did not open the upload.";
constexpr std::string_view kFileNotNamed = "Tavlin did not name the file.";
constexpr std::string_view kPartsDoNotAddUp = "Tavlin asked for parts that do not add up to the file.";

RemoteError unreadable() { return RemoteError{RemoteError::Declined{std::string(kUnreadable)}}; }
RemoteError trouble(std::string_view message) { return RemoteError{RemoteError::ServiceTrouble{std::string(message)}}; }

std::string sync_path(std::string_view rest) { return std::string(kSyncPrefix) + std::string(rest); }
std::string upload_path(std::string_view upload_id) { return sync_path("/uploads/" + percent_encode_segment(upload_id)); }

bool contains(const std::vector<std::uint64_t>& numbers, std::uint64_t n) {
  return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
}

std::vector<std::uint64_t> read_parts_received(const Json& status) {
  std::vector<std::uint64_t> out;
  const Json* parts = json_member(status, "partsReceived");
  if (parts == nullptr || !parts->is_array()) return out;
  for (const Json& part : *parts) {
    if (auto n = non_negative(part)) out.push_back(*n);
  }
  return out;
}

// The open upload of the token when the web still holds it for this size with sound figures.
std::optional<PartUpload> resumable(const service::ServiceClient& client, std::string_view credential,
                                    const std::string& token, std::uint64_t size) {
  auto status = service::get_json(client, credential, upload_path(token));
  if (!status) return std::nullopt;
  if (json_text(*status, "status") != "open") return std::nullopt;
  if (json_u64(*status, "declaredSize") != size) return std::nullopt;
  const auto part_size = json_u64(*status, "partSize");
  if (!part_size || *part_size == 0) return std::nullopt;
  PartUpload upload{token, *part_size, json_u64(*status, "partCount").value_or(part_count_for(size, *part_size)),
                    read_parts_received(*status)};
  if (!parts_cover(size, upload.part_size, upload.part_count)) return std::nullopt;
  return upload;
}

// Whether the file still has the size and last write it was fingerprinted with, so that no byte
// of other content goes out under the fingerprint (a file changed and changed back hashes the same).
bool still_as_fingerprinted(const UniqueFd& file, const UploadRequest& request) {
  if (request.mtime_ns == 0) return true;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) == request.size && modified_ns(st) == request.mtime_ns;
}

enum class PartRead { Read, Unreadable, Changed };

// Part n of the file into the buffer, unless the file changed since it was fingerprinted.
PartRead read_part_into(const UniqueFd& file, const UploadRequest& request, std::uint64_t part_size,
                        std::uint64_t n, std::string& into) {
  if (!still_as_fingerprinted(file, request)) return PartRead::Changed;
  const std::uint64_t length = part_length(request.size, part_size, n);
  into.resize(length);
  const auto read = file.read_at(part_size * (n - 1), into);
  if (!read) return PartRead::Unreadable;
  // A file shorter than it was fingerprinted has changed.
  return *read == length ? PartRead::Read : PartRead::Changed;
}

bool stop_asked(const UploadRequest& request) { return request.stop_asked && request.stop_asked(); }

// Under a cap the bytes go through the upload lane about a quarter of a second's worth at a time.
std::uint64_t slice_bytes(std::uint64_t rate_kbps) { return std::max<std::uint64_t>(16'384, rate_kbps * 1000 / 8 / 4); }

// Lets the bytes of one request through the upload lane a slice at a time, so that progress follows
// what the limiter let through and a pause is heard within a slice. `through` is told the bytes let
// through so far. False when the request's stop question said yes.
bool let_through(BandwidthLimiter& limiter, const UploadRequest& request, std::uint64_t bytes,
                 const std::function<void(std::uint64_t)>& through) {
  const std::uint64_t rate = limiter.upload.rate_kbps.load();
  if (rate == 0) return !stop_asked(request);
  const std::uint64_t slice = slice_bytes(rate);
  for (std::uint64_t done = 0; done < bytes;) {
    if (stop_asked(request)) return false;
    const std::uint64_t step = std::min(slice, bytes - done);
    limiter_reserve(limiter, Lane::Upload, step);
    done += step;
    through(done);
  }
  return !stop_asked(request);
}

}  // namespace

std::string upload_content_type(const std::filesystem::path& local_path) {
  const std::string name = local_path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  const std::string_view raw_extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(raw_extension)) return "application/octet-stream";
  const std::string extension = lower_ascii(raw_extension);
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "png") return "image/png";
  if (extension == "pdf") return "application/pdf";
  if (extension == "txt") return "text/plain";
  if (extension == "zip") return "application/zip";
  if (extension == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (extension == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  return "application/octet-stream";
}

std::uint64_t part_count_for(std::uint64_t size, std::uint64_t part_size) {
  return size / part_size + (size % part_size != 0 ? 1 : 0);
}

std::uint64_t part_length(std::uint64_t size, std::uint64_t part_size, std::uint64_t n) {
  if (n == 0) n = 1;
  const std::uint64_t index = n - 1;
  if (index > size / part_size) return 0;
  const std::uint64_t offset = part_size * index;
  if (offset >= size) return 0;
  return std::min(part_size, size - offset);
}

bool parts_cover(std::uint64_t size, std::uint64_t part_size, std::uint64_t part_count) {
  if (part_size == 0 || part_size > kLargestPartSize) return false;
  // Every part but the last full and the last holding at least one byte: exactly this count.
  return part_count == part_count_for(size, part_size);
}

std::uint64_t bytes_sent(const PartUpload& upload, std::uint64_t size) {
  std::set<std::uint64_t> distinct;
  for (std::uint64_t n : upload.parts_received) distinct.insert(n == 0 ? 1 : n);
  std::uint64_t total = 0;
  for (std::uint64_t n : distinct) total += part_length(size, upload.part_size, n);
  return total;
}

RemoteResult<WebFile> WebRemote::web_upload_with_progress(const UploadRequest& request, const TokenHook& token_hook,
                                                          const ProgressHook& progress_hook) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  auto folder = resolve_folder(request.segments, *cred);
  if (!folder) return std::unexpected(folder.error());
  const std::string content_type = upload_content_type(request.local_path);
  if (request.size <= kLargestOneRequestUpload)
    return upload_whole(request, *cred, *folder, content_type, progress_hook);
  return upload_in_parts(request, *cred, *folder, content_type, token_hook, progress_hook);
}

RemoteResult<WebFile> WebRemote::upload_whole(const UploadRequest& request, std::string_view credential,
                                              const std::string& folder_id, std::string_view content_type,
                                              const ProgressHook& progress_hook) {
  auto file = UniqueFd::open(request.local_path, O_RDONLY);
  if (!file) return std::unexpected(unreadable());
  if (!still_as_fingerprinted(*file, request)) return std::unexpected(file_changed_error());
  // One byte more than expected shows a file that grew since it was fingerprinted.
  std::string bytes(request.size + 1, '\0');
  const auto read = file->read_at(0, bytes);
  if (!read) return std::unexpected(unreadable());
  if (*read != request.size) return std::unexpected(file_changed_error());
  bytes.resize(request.size);
  if (sha256_hex(std::string_view(bytes)) != lower_ascii(request.sha256)) return std::unexpected(file_changed_error());

  const bool through = let_through(*limiter_, request, bytes.size(), [&](std::uint64_t done) {
    if (progress_hook) progress_hook(done, request.size);
  });
  if (!through) return std::unexpected(upload_stopped_error());
  const Json body = {{"title", request.title},
                     {"contentType", std::string(content_type)},
                     {"bytesBase64", base64_encode(as_bytes(bytes))}};
  auto reply = service::post_json(client_, credential, sync_path("/folders/" + percent_encode_segment(folder_id) + "/files"),
                                  body);
  if (!reply) return std::unexpected(to_remote_error(reply.error()));
  auto named = read_file_reply(*reply);
  if (!named) return std::unexpected(trouble(kFileNotNamed));
  return *named;
}

RemoteResult<PartUpload> WebRemote::open_part_upload(const UploadRequest& request, std::string_view credential,
                                                     const std::string& folder_id, std::string_view content_type,
                                                     const TokenHook& token_hook) {
  const std::uint64_t size = request.size;
  if (request.resume_token) {
    if (auto open = resumable(client_, credential, *request.resume_token, size)) return std::move(*open);
  }
  const Json body = {{"title", request.title},
                     {"contentType", std::string(content_type)},
                     {"size", size},
                     {"sha256", "sha256:" + request.sha256}};
  auto started =
      service::post_json(client_, credential, sync_path("/folders/" + percent_encode_segment(folder_id) + "/uploads"), body);
  if (!started) return std::unexpected(to_remote_error(started.error()));
  auto upload_id = json_text(*started, "uploadId");
  if (!upload_id) return std::unexpected(trouble(kUploadNotOpened));
  std::uint64_t part_size = json_u64(*started, "partSize").value_or(0);
  if (part_size == 0) part_size = kDefaultPartSize;
  const std::uint64_t part_count = json_u64(*started, "partCount").value_or(part_count_for(size, part_size));
  if (!parts_cover(size, part_size, part_count)) return std::unexpected(trouble(kPartsDoNotAddUp));
  PartUpload upload{std::move(*upload_id), part_size, part_count, {}};
  if (token_hook) token_hook(upload.upload_id);
  return upload;
}

RemoteResult<void> WebRemote::send_part(PartUpload& upload, std::uint64_t n, const std::string& bytes,
                                        std::string_view credential, std::string_view title) {
  for (int attempt = 1; attempt <= kTriesPerPart; ++attempt) {
    if (attempt > 1) {
      if (auto status = service::get_json(client_, credential, upload_path(upload.upload_id))) {
        upload.parts_received = read_parts_received(*status);
        if (contains(upload.parts_received, n)) return {};
      }
    }
    auto sent =
        service::put_bytes(client_, credential, upload_path(upload.upload_id) + "/parts/" + std::to_string(n), bytes);
    if (sent) return {};
    log("part " + std::to_string(n) + "/" + std::to_string(upload.part_count) + " of " + std::string(title) +
        " failed (try " + std::to_string(attempt) + " of " + std::to_string(kTriesPerPart) +
        "): " + sent.error().text());
    RemoteError error = to_remote_error(sent.error());
    if (!std::holds_alternative<RemoteError::Unreachable>(error.kind)) return std::unexpected(std::move(error));
  }
  return std::unexpected(RemoteError{RemoteError::Unreachable{}});
}

RemoteResult<WebFile> WebRemote::upload_in_parts(const UploadRequest& request, std::string_view credential,
                                                 const std::string& folder_id, std::string_view content_type,
                                                 const TokenHook& token_hook, const ProgressHook& progress_hook) {
  const std::uint64_t size = request.size;
  auto open = open_part_upload(request, credential, folder_id, content_type, token_hook);
  if (!open) return std::unexpected(open.error());
  PartUpload& upload = *open;

  auto opened = UniqueFd::open(request.local_path, O_RDONLY);
  if (!opened) return std::unexpected(unreadable());
  const UniqueFd& file = *opened;
  auto progress = [&] {
    if (progress_hook) progress_hook(bytes_sent(upload, size), size);
  };
  progress();

  Sha256 fingerprint;
  auto read_part = [&file, &request, part_size = upload.part_size](std::uint64_t n, std::string& into) {
    return read_part_into(file, request, part_size, n, into);
  };

  // The read-ahead relies on one invariant: the job that fingerprints `current` and fills `next`
  // is waited for (by wait() or by the thread's destructor, which runs before the buffers go on
  // every way out) before either buffer is touched again.
  std::string current;
  std::string next;
  PartRead ahead = upload.part_count > 0 ? read_part(1, current) : PartRead::Read;
  ReadAheadThread helper;
  for (std::uint64_t n = 1; n <= upload.part_count; ++n) {
    if (ahead == PartRead::Unreadable) return std::unexpected(unreadable());
    if (ahead == PartRead::Changed) return std::unexpected(file_changed_error());
    // While this part travels, it is fingerprinted and the next one is read; the request only
    // reads `current`. Parts the web already holds are fingerprinted too, so that every byte of
    // the finished upload is checked.
    helper.start([&, n] {
      fingerprint.update(std::string_view(current));
      ahead = n < upload.part_count ? read_part(n + 1, next) : PartRead::Read;
    });
    const bool was_received = contains(upload.parts_received, n);
    RemoteResult<void> sent;
    if (!was_received) {
      const std::uint64_t before = bytes_sent(upload, size);
      const bool through = let_through(*limiter_, request, current.size(), [&](std::uint64_t done) {
        if (progress_hook) progress_hook(before + done, size);
      });
      sent = through ? send_part(upload, n, current, credential, request.title)
                     : RemoteResult<void>(std::unexpected(upload_stopped_error()));
    }
    helper.wait();
    if (!sent) return std::unexpected(sent.error());
    std::swap(current, next);
    if (was_received) continue;
    if (!contains(upload.parts_received, n)) upload.parts_received.push_back(n);
    progress();
  }

  std::string beyond(1, '\0');
  const auto grown = file.read_at(size, beyond);
  if (!grown) return std::unexpected(unreadable());
  if (*grown != 0 || fingerprint.hex_digest() != lower_ascii(request.sha256)) return std::unexpected(file_changed_error());
  auto finished = service::post_json(client_, credential, upload_path(upload.upload_id) + "/complete", Json::object());
  // The web holds parts that do not add up to the fingerprint: this upload can never complete, so
  // it is dropped as a changed file is and the next pass starts a fresh one.
  if (!finished && finished.error().status() != nullptr && finished.error().status()->status == 422)
    return std::unexpected(file_changed_error());
  if (!finished) return std::unexpected(to_remote_error(finished.error()));
  auto named = read_file_reply(*finished);
  if (!named) return std::unexpected(trouble(kFileNotNamed));
  return *named;
}

}  // namespace tavlin::sync
