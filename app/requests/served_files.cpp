#include "app/requests/served_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/folders/tree_copy.h"
#include "app/state/sync_wire.h"
#include "app/sync/sync_engine.h"
#include "base/utf8.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/sync/local_tree.h"
#include "core/sync/sync_settings.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

// The names of `path` below `root`, compared letter by letter, not by key: on this disk a folder
// that differs only in case is another folder. None unless strictly inside.
std::optional<std::vector<std::string>> names_below(const fs::path& path, const fs::path& root) {
  const std::string text = path.lexically_normal().string();
  const std::string root_text = root.lexically_normal().string();
  if (!index::is_strictly_under_root(root_text, text)) return std::nullopt;
  std::vector<std::string> below;
  for (const auto& part : fs::path(text.substr(index::folder_prefix(root_text).size()))) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return std::nullopt;
    below.push_back(part.string());
  }
  if (below.empty()) return std::nullopt;
  return below;
}

}  // namespace

bool is_under_any(const fs::path& path, const std::vector<fs::path>& roots) {
  return std::ranges::any_of(roots, [&](const fs::path& root) { return names_below(path, root).has_value(); });
}

std::vector<fs::path> served_roots(AppState& state) {
  std::vector<fs::path> roots;
  auto index = state.index.lock();
  if (auto folders = index::list_watched_folders(*index)) {
    for (const auto& folder : *folders) roots.push_back(folder.path);
  }
  roots.push_back(read_sync_folder(*index));
  return roots;
}

namespace {

FileFacts facts_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

// Why a name below the shared folder could not be opened: a link is never followed, so it counts
// as a file outside; anything else is not there.
ServeRefusal refusal_at(int folder, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return ServeRefusal::NotServed;
  return ServeRefusal::NotThere;
}

// Opens the names one by one from the shared folder's own descriptor, never through a link, and
// checks that the kernel holds the file where the names say: a folder moved away mid-walk is seen.
std::expected<ServedFile, ServeRefusal> open_beneath(const fs::path& root, const std::vector<std::string>& names) {
  // The shared folder itself is the person's choice, links and all.
  UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::unexpected(ServeRefusal::NotThere);
  const auto real_root = held_path(folder.get());
  if (!real_root) return std::unexpected(ServeRefusal::NotServed);
  fs::path real = *real_root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    auto inner = open_folder_at(folder.get(), names[i]);
    if (!inner) return std::unexpected(refusal_at(folder.get(), names[i]));
    folder = std::move(*inner);
    real /= names[i];
  }
  real /= names.back();
  struct stat st {};
  auto opened = open_regular_file_at(folder.get(), names.back(), st);
  if (!opened) return std::unexpected(refusal_at(folder.get(), names.back()));
  if (held_path(opened->get()) != real) return std::unexpected(ServeRefusal::NotServed);
  if (int flags = ::fcntl(opened->get(), F_GETFL); flags >= 0) (void)::fcntl(opened->get(), F_SETFL, flags & ~O_NONBLOCK);
  return ServedFile{real, facts_of(st), sync::modified_ns(st), std::make_shared<UniqueFd>(opened->release())};
}

}  // namespace

std::expected<ServedFile, ServeRefusal> open_served_file(const fs::path& indexed_path, const std::vector<fs::path>& roots) {
  for (const auto& root : roots) {
    if (auto names = names_below(indexed_path, root)) return open_beneath(root, *names);
    // A file indexed by the real path of a folder shared through a link.
    if (const auto real = index::real_path(root); real && *real != root) {
      if (auto names = names_below(indexed_path, *real)) return open_beneath(*real, *names);
    }
  }
  return std::unexpected(ServeRefusal::NotServed);
}

std::optional<FileFacts> file_facts(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return facts_of(st);
}

namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string upload_name(const fs::path& path, std::string_view device_local_id) {
  std::string name = utf8_lossy(path.filename().string());
  if (name.empty()) name = "file";
  std::string tag;
  for (char c : device_local_id) {
    if (tag.size() == 8) break;
    if (is_ascii_alnum(c)) tag += c;
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + " (" + tag + ")";
  return name.substr(0, dot) + " (" + tag + ")" + name.substr(dot);
}

UploadOutcome upload_outcome_of(const service::RemoteError& error) {
  using E = service::RemoteError;
  if (std::holds_alternative<E::Unreachable>(error.kind) || std::holds_alternative<E::SignInEnded>(error.kind)) {
    return {UploadOutcome::TryLater{error.text()}};
  }
  if (const auto* trouble = std::get_if<E::ServiceTrouble>(&error.kind);
      trouble && trouble->message == "Tavlin did not open the upload.") {
    return {UploadOutcome::TryLater{error.text()}};
  }
  if (std::holds_alternative<E::TooBig>(error.kind)) return {UploadOutcome::TooLarge{}};
  if (sync::is_file_changed(error)) return {UploadOutcome::Changed{}};
  return {UploadOutcome::Refused{error.text()}};
}

ServedUploader served_uploader(const std::shared_ptr<AppState>& state) {
  sync::SyncSettings settings;
  {
    auto index = state->index.lock();
    settings = sync::read_sync_settings(*index);
  }
  auto limiter = sync::limiter_new();
  sync::set_rates(*limiter, settings.upload_kbit_per_sec, settings.download_kbit_per_sec);
  auto log = sync::sync_log_open(state->data_folder);
  auto remote = sync::web_remote_new(service::build_http_client(state->web_base_url), credential_source(state));
  remote = sync::with_log(sync::with_limiter(std::move(remote), limiter), log);
  return {std::shared_ptr<sync::WebRemote>(std::move(remote)), log};
}

UploadOutcome upload_local_file(sync::WebRemote& remote, const ServedFile& file, std::string_view device_local_id,
                                std::string_view fingerprint) {
  sync::UploadRequest request;
  request.local_path = file.real_path;
  request.segments = {"Just added"};
  request.title = upload_name(file.real_path, device_local_id);
  request.sha256 = std::string(fingerprint);
  request.size = file.facts.size;
  request.mtime_ns = file.modified_ns;
  auto sent = remote.web_upload(request, {});
  if (!sent) return upload_outcome_of(sent.error());
  return {UploadOutcome::Uploaded{sent->entity_id}};
}

}  // namespace tavlin::app
