// Replacing a file that other processes read, so that a reader sees the old content or the new,
// never a part: the temporary file beside it (its name + ".tmp") is written, flushed and renamed
// over the file, then the folder itself is flushed so the rename survives a crash. Writers of one
// file take turns; a temporary file a crash left behind is simply overwritten by the next write.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tavlin {

// A temporary file this call made is removed again when a later step fails.
std::expected<void, std::error_code> atomic_replace(const std::filesystem::path& file, std::string_view bytes,
                                                    mode_t mode = 0644);

}  // namespace tavlin
