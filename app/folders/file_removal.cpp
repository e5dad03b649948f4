/*
 * Deletes files and empty folders, repeating an attempt while the error looks temporary. The
 * public functions wrap one system call each as a step that returns an error code, and
 * with_retries runs that step with the caller's sleep between attempts.
 */
#include "app/folders/file_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files/file_attributes.h"

namespace tavlin::app {
namespace {

bool retriable(const std::error_code& error) {
  // EBUSY stands for the sharing violation (32), ENOTEMPTY for "directory not empty" (145).
  return error == std::errc::device_or_resource_busy || error == std::errc::directory_not_empty;
}

// Tries at once and then after each of six pauses: at most seven attempts and 1,575 ms of waiting.
// Success or a non-retriable error returns before the next pause; the seventh result is returned
// whatever it is.
template <class Remove>
std::error_code with_retries(Remove remove, const RetrySleep& sleep) {
  constexpr std::chrono::milliseconds kSleeps[] = {std::chrono::milliseconds(25),  std::chrono::milliseconds(50),
                                                   std::chrono::milliseconds(100), std::chrono::milliseconds(200),
                                                   std::chrono::milliseconds(400), std::chrono::milliseconds(800)};
  std::error_code error = remove();
  for (auto pause : kSleeps) {
    if (!error || !retriable(error)) return error;
    sleep(pause);
    error = remove();
  }
  return error;
}

// Must be called directly after the failing call, before anything else can change errno.
std::error_code errno_code() { return {errno, std::generic_category()}; }

}  // namespace

void sleep_thread_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void clear_attributes(const std::filesystem::path& path) {
  // Best effort, as SetFileAttributesW here: the removal that follows reports what matters.
  (void)platform::set_file_attributes(path, platform::kAttributeNormal);
}

std::error_code remove_empty_folder_with_retry(const std::filesystem::path& folder, const RetrySleep& sleep) {
  return with_retries([&] { return ::rmdir(folder.c_str()) == 0 ? std::error_code() : errno_code(); }, sleep);
}

std::error_code unlink_file(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0 ? std::error_code() : errno_code();
}

std::error_code remove_file_with_retry(const std::filesystem::path& path, const RetrySleep& sleep,
                                       const RemoveStep& unlink) {
  struct stat info {};
  // lstat keeps a link from being judged by its target. A path that can't be examined, such as a
  // missing one, also returns no error.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Cleared once, ahead of the first attempt, and not repeated between retries.
  clear_attributes(path);
  return with_retries([&] { return unlink(path); }, sleep);
}

}  // namespace tavlin::app
