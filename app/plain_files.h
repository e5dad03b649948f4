// Two best-effort file operations for removing what the program made: give a file back its owner's
// write permission (the read-only mark), and delete a plain file, never a folder or a link, waiting
// out a file that is briefly busy.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace tavlin::app {

void clear_file_attributes(const std::filesystem::path& path);

struct RemovalSteps {
  // 0 or the errno of the failed delete.
  std::function<int(const std::filesystem::path&)> unlink;
  std::function<void(std::chrono::milliseconds)> sleep;
};
// The real delete and sleep.
RemovalSteps real_removal_steps();

// Tries up to seven times over about 1.6 s while the delete fails as busy or not empty; reports nothing.
void remove_plain_file(const std::filesystem::path& path, const RemovalSteps& steps = real_removal_steps());

}  // namespace tavlin::app
