/*
 * Moves a file or folder into a trash folder on its own file system, so that a plain rename is
 * enough. place_for picks the trash folder and the path to record, and move_to_trash then tries
 * one name after another. For each name write_info claims it by creating the info file
 * exclusively, and only then is the item renamed. A name found taken at either step leads to the
 * next attempt, while another error ends the move.
 */
#include "platform/files/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/unique_fd.h"
#include "platform/system/environment.h"

namespace tavlin::platform {

namespace fs = std::filesystem;

namespace {

std::string failed(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// A folder of ours that nobody can have swapped for a link: made 0700 when missing.
std::expected<void, std::string> private_folder(const fs::path& folder) {
  // EEXIST is accepted here because the checks below decide whether what is already there will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failed("could not create", folder, errno));
  struct stat st {};
  // lstat looks at the link itself, so a link to a folder fails the S_ISDIR test.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(failed("could not read", folder, errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return std::unexpected("the trash folder " + folder.string() + " is not a folder of this user");
  return {};
}

std::expected<dev_t, std::string> device_of(const fs::path& path, bool follow) {
  struct stat st {};
  // The item is asked about without following, since trashing a link moves the link and not its
  // target. Folders are followed, because what counts is where their contents lie.
  int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::unexpected(failed("could not read", path, errno));
  return st.st_dev;
}

// The highest folder above `path` that is still on its file system.
fs::path top_folder(const fs::path& path, dev_t device) {
  fs::path top = path.parent_path();
  while (top.has_relative_path()) {
    auto above = device_of(top.parent_path(), true);
    if (!above || *above != device) break;
    top = top.parent_path();
  }
  return top;
}

std::string percent_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte above 127 gives a valid index into kHex: the two UTF-8 bytes of é
  // become %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string info_text(const std::string& path_in_info) {
  char date[32] = {};
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + percent_encoded(path_in_info) + "\nDeletionDate=" + date + "\n";
}

std::string candidate_name(const fs::path& item, int attempt) {
  // The first attempt keeps the name. Later ones put the number before the last extension:
  // report.txt becomes report.2.txt, and a.tar.gz becomes a.tar.2.gz. A name such as .profile has
  // no extension and becomes .profile.2.
  if (attempt == 1) return item.filename().string();
  const std::string stem = item.stem().string();
  return (stem.empty() ? item.filename().string() : stem) + "." + std::to_string(attempt) + item.extension().string();
}

int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: the O_EXCL info file already holds the name.
  struct stat st {};
  // lstat also finds a link whose target is missing, which holds the name just the same.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Creates info/<name>.trashinfo exclusively; EEXIST when the name is taken.
int write_info(const fs::path& info, const std::string& text) {
  UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is kept before unlink, which may set errno itself.
      int error = n < 0 ? errno : EIO;
      ::unlink(info.c_str());
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  // The info reaches the disk before the item moves, so an item in the trash can be traced to its
  // old place.
  if (::fsync(fd.get()) != 0) {
    int error = errno;
    ::unlink(info.c_str());
    return error;
  }
  return 0;
}

struct TrashPlace {
  fs::path folder;
  // Absolute for the home trash, relative to the top folder for a file system's own trash.
  std::string path_in_info;
};

std::expected<TrashPlace, std::string> place_for(const fs::path& item, const TrashOptions& options) {
  auto device = device_of(item, false);
  if (!device) return std::unexpected(device.error());
  fs::path home = options.home_trash.empty() ? data_home() / "Trash" : options.home_trash;
  std::error_code ec;
  // Only the parent is made, so that its device can be asked before the trash itself exists. A
  // failure here is not reported: the item then goes to the trash of its own file system.
  fs::create_directories(home.parent_path(), ec);
  auto home_device = device_of(home.parent_path(), true);
  if (home_device && *home_device == *device) {
    if (auto made = private_folder(home); !made) return std::unexpected(made.error());
    return TrashPlace{home, item.string()};
  }
  fs::path top = top_folder(item, *device);
  auto folder = topdir_trash_folder(top);
  if (!folder) return std::unexpected(folder.error());
  return TrashPlace{*folder, item.lexically_relative(top).string()};
}

}  // namespace

std::expected<fs::path, std::string> topdir_trash_folder(const fs::path& topdir) {
  const std::string uid = std::to_string(::getuid());
  const fs::path shared = topdir / ".Trash";
  struct stat st {};
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    // When the user's folder inside the shared one can't be used, the error is dropped and the
    // user's own folder is tried.
    if (private_folder(shared / uid)) return shared / uid;
  }
  const fs::path own = topdir / (".Trash-" + uid);
  if (auto made = private_folder(own); !made) return std::unexpected(made.error());
  return own;
}

std::expected<TrashedItem, std::string> move_to_trash(const fs::path& path, const TrashOptions& options) {
  fs::path item = fs::absolute(path).lexically_normal();
  // A path written as tree/ keeps an empty last part after normalising. Its parent is tree, which
  // has the name the trash needs.
  if (!item.has_filename()) item = item.parent_path();
  auto place = place_for(item, options);
  if (!place) return std::unexpected(place.error());
  const fs::path files = place->folder / "files";
  const fs::path infos = place->folder / "info";
  for (const auto& folder : {files, infos}) {
    if (auto made = private_folder(folder); !made) return std::unexpected(made.error());
  }
  // Built once, so the recorded date stays the same however many names are tried.
  const std::string text = info_text(place->path_in_info);
  auto rename = options.rename ? options.rename : rename_no_replace;
  for (int attempt = 1; attempt < 10000; ++attempt) {
    const std::string name = candidate_name(item, attempt);
    const fs::path info = infos / (name + ".trashinfo");
    if (int error = write_info(info, text); error == EEXIST) {
      continue;
    } else if (error != 0) {
      return std::unexpected(failed("could not write", info, error));
    }
    int error = rename(item, files / name);
    if (error == 0) return TrashedItem{files / name, info};
    ::unlink(info.c_str());
    // EEXIST means an item without an info file holds this name. The claim was just given up, and
    // the next number is tried.
    if (error != EEXIST) return std::unexpected(failed("could not move to the trash", item, error));
  }
  return std::unexpected("no free name in the trash for " + item.string());
}

}  // namespace tavlin::platform
