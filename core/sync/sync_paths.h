// The relative path of a file under the Tavlin folder ("Docs/plan.txt"), which names it in the
// sync database and to the web. It is also the gate that keeps sync away from what it must not
// follow: a path outside the folder, with anything but plain names, or through a symbolic link
// below the folder has no relative path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavlin::sync {

// The parts of `path` below `root` joined by "/", spelled as `path` spells them (the root is
// matched ignoring letter case), or none.
std::optional<std::string> sync_relative_path(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace tavlin::sync
