// Removing the lines that unit tests leave in the extensions' fault log ("panic in test").
#pragma once

#include <cstddef>
#include <filesystem>

namespace tavlin::shell {

// The number of lines removed; a file left with no line is deleted. Unreadable: 0.
std::size_t clean_fault_log(const std::filesystem::path& path);

}  // namespace tavlin::shell
