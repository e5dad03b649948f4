// Removing a file or an empty folder that Explorer or a scanner may hold open for a moment: a few
// tries with growing sleeps (25 ms doubling to 800 ms) after a busy or not-empty failure, then one
// last try; any other failure ends at once. The sleeps are injectable.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tavlin::app {

using RetrySleep = std::function<void(std::chrono::milliseconds)>;
void sleep_thread_for(std::chrono::milliseconds duration);

// Sets the attributes to NORMAL; the result is not used.
void clear_attributes(const std::filesystem::path& path);
// Removes the folder when it is empty, with the retries; the last error, or none.
std::error_code remove_empty_folder_with_retry(const std::filesystem::path& folder, const RetrySleep& sleep);
// The real delete of one file; the error, or none. The delete is injectable where a test holds a file busy.
std::error_code unlink_file(const std::filesystem::path& path);
using RemoveStep = std::function<std::error_code(const std::filesystem::path&)>;
// When the path (not followed) is a plain file: its attributes cleared (giving the owner write back),
// then removed with the retries; folders and links are left alone and give no error.
std::error_code remove_file_with_retry(const std::filesystem::path& path, const RetrySleep& sleep,
                                       const RemoveStep& unlink = unlink_file);

}  // namespace tavlin::app
