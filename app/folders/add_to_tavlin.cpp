#include "app/folders/add_to_tavlin.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <system_error>

#include "app/folders/tree_copy.h"
#include "app/state/engine.h"
#include "app/state/sync_wire.h"
#include "app/ui/program_windows.h"
#include "app/ui/show_notice.h"
#include "base/unique_fd.h"
#include "core/index/path_keys.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCopyFailed = "The copy did not finish: ";
// The item resolved to one place and opened at another: a folder on its way was swapped for a link.
constexpr std::string_view kMovedMeanwhile = "it was moved while it was being opened";
// Each retry follows a name someone else took between the probe and the copy.
constexpr int kNameTries = 1000;

std::string shown_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const fs::path name = fs::path(trimmed).filename();
  if (name.empty() || name == "." || name == "..") return path;
  return index::path_text(name);
}

bool exists_here(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

bool is_windows_absolute(std::string_view text) {
  const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                     is_windows_separator(text[2]);
  const bool unc = text.size() >= 3 && is_windows_separator(text[0]) && is_windows_separator(text[1]) &&
                   !is_windows_separator(text[2]);
  return drive || unc;
}

using CopyUnder = std::function<CopyResult(int folder, const std::string& name)>;

// Copies under the first free name, moving on when someone takes it before the copy lands.
std::expected<AddedItem, std::string> copy_under_free_name(const fs::path& tavlin_folder, std::string_view name,
                                                           const CopyUnder& copy) {
  UniqueFd folder(::open(tavlin_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    return std::unexpected("Tavlin could not open its folder: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const fs::path target = free_target_name(tavlin_folder, name);
    auto copied = copy(folder.get(), target.filename().string());
    if (copied) return AddedItem{target, copied->files};
    if (!copied.error().target_taken) return std::unexpected(std::string(kCopyFailed) + copied.error().text);
  }
  return std::unexpected(std::string(kCopyFailed) + std::error_code(EEXIST, std::generic_category()).message());
}

std::expected<AddedItem, std::string> add_file(const fs::path& real, const struct stat& own,
                                               const fs::path& tavlin_folder, std::string_view name) {
  // A FIFO would block the read for ever and a device never ends; neither is opened.
  if (!S_ISREG(own.st_mode)) return std::unexpected(std::string(kCopyFailed) + std::string(kNotRegular));
  struct stat info {};
  auto source = open_regular_file_at(AT_FDCWD, real, info);
  if (!source) return std::unexpected(std::string(kCopyFailed) + source.error().text);
  if (held_path(source->get()) != real) return std::unexpected(std::string(kCopyFailed) + std::string(kMovedMeanwhile));
  return copy_under_free_name(tavlin_folder, name, [&](int folder, const std::string& target) {
    return copy_file_into(source->get(), info, folder, target);
  });
}

std::expected<AddedItem, std::string> add_folder(const fs::path& real, const fs::path& tavlin_folder,
                                                 std::string_view name) {
  auto source = open_folder_at(AT_FDCWD, real);
  if (!source) return std::unexpected(std::string(kCopyFailed) + source.error().text);
  if (held_path(source->get()) != real) return std::unexpected(std::string(kCopyFailed) + std::string(kMovedMeanwhile));
  return copy_under_free_name(tavlin_folder, name, [&](int folder, const std::string& target) {
    std::size_t budget = kMaxCopyEntries;
    return copy_folder_into(source->get(), folder, target, 0, budget);
  });
}

// The refusals that need no copy: what the item is and where it lies.
std::optional<std::string> refusal(const fs::path& real, bool folder, const fs::path& tavlin_folder,
                                   const ProtectedPlaces& places) {
  const std::string item_key = index::path_key(real);
  const std::string tavlin_key = resolved_path_key(tavlin_folder);
  if (index::is_under_root(tavlin_key, item_key)) return "That is already in your Tavlin folder.";
  if (!folder) return std::nullopt;
  if (!real.has_relative_path() || is_protected_place(real, places)) {
    return "Tavlin won't copy a drive or a system folder.";
  }
  if (index::is_under_root(item_key, tavlin_key)) {
    return "That folder holds your Tavlin folder, so it can't be copied into it.";
  }
  return std::nullopt;
}

}  // namespace

std::string file_count_text(std::size_t files) {
  return files == 1 ? std::string("1 file") : std::to_string(files) + " files";
}

std::expected<AddedItem, std::string> add_to_tavlin(const fs::path& item, const fs::path& tavlin_folder,
                                                    const ProtectedPlaces& places) {
  struct stat own {};
  if (::lstat(item.c_str(), &own) != 0) return std::unexpected("Tavlin can't find that.");
  if (S_ISLNK(own.st_mode)) return std::unexpected("That is a shortcut or link. Copy the real file or folder.");
  const auto real = index::real_path(item);
  if (!real) return std::unexpected("Tavlin can't read that.");
  const bool folder = S_ISDIR(own.st_mode);
  if (auto refused = refusal(*real, folder, tavlin_folder, places)) return std::unexpected(*refused);

  std::error_code error;
  fs::create_directories(tavlin_folder, error);
  if (error) return std::unexpected("Tavlin could not open its folder: " + error.message());
  const std::string name = index::path_text(real->filename());
  if (name.empty()) return std::unexpected("That has no name to copy under.");
  return folder ? add_folder(*real, tavlin_folder, name) : add_file(*real, own, tavlin_folder, name);
}

fs::path free_target_name(const fs::path& folder, std::string_view name) {
  fs::path target = folder / name;
  if (!exists_here(target)) return target;
  const std::size_t dot = name.rfind('.');
  const bool split = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string_view extension = split ? name.substr(dot) : std::string_view();
  for (std::size_t number = 2;; ++number) {
    target = folder / (std::string(stem) + " " + std::to_string(number) + std::string(extension));
    if (!exists_here(target)) return target;
  }
}

std::string to_extended_path(const fs::path& path) {
  std::string text = index::path_text(path);
  if (text.starts_with(R"(\\?\)") || text.starts_with(R"(\\.\)") || !is_windows_absolute(text)) return text;
  std::ranges::replace(text, '/', '\\');
  if (text.starts_with(R"(\\)")) return R"(\\?\UNC\)" + text.substr(2);
  return R"(\\?\)" + text;
}

void run_add_verb(const std::string& path, const platform::AppHandle& app) {
  const auto state = app->try_get<AppState>();
  if (!state) return;
  const std::string name = shown_name(path);
  const ProtectedPlaces places = protected_places({state->data_folder});
  const fs::path tavlin_folder = read_sync_folder(*state->index.lock());
  const bool done = setup_done(*state->index.lock());
  if (!done) {
    // Nothing to tell if the window cannot open: the item was not taken and can be added again.
    (void)show_setup_window(app, "setup.html#2");
    return;
  }
  const auto added = add_to_tavlin(path, tavlin_folder, places);
  if (!added) {
    show_notice("Tavlin couldn't do that", added.error());
    return;
  }
  state->want_everything();
  if (auto engine = app->try_get<Engine>()) engine->sync_now();
  show_notice("Added to Tavlin", name + " (" + file_count_text(added->files) +
                                     ") was copied into your Tavlin folder and will sync. The original is untouched.");
}

}  // namespace tavlin::app
