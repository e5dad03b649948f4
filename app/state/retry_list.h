// sync-retry.json in the data folder: the paths the user asked to send again, as {"paths":[...]}.
// One process-wide lock serialises every change of the file: `mark_for_retry` holds it from its read
// to its write, and the send step's `take_retry_file` from its read to its removal, so a path added
// in between is never lost. Each write replaces the file atomically (temporary file, fsync, rename),
// so a process cut off mid-write leaves the old list or the new one, never a torn file.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::app {

inline constexpr std::string_view kRetryFileName = "sync-retry.json";

// The lenient reader: the text elements of `paths` when the file is an object holding that array;
// empty in every other case (missing, unreadable, not JSON, another shape).
std::vector<std::string> read_retry_list(const std::filesystem::path& data_folder);
// The same reading of the file's bytes.
std::vector<std::string> retry_paths(std::string_view bytes);
// Appends the path unless one with the same path key is listed, and writes the list back in its
// normal form either way; the error is the failed file operation's text.
std::expected<void, std::string> mark_for_retry(const std::filesystem::path& data_folder, std::string_view path);
// The send step's take: the file's bytes (none when there is no file), and the file removed.
std::expected<std::optional<std::string>, std::string> take_retry_file(const std::filesystem::path& data_folder);

}  // namespace tavlin::app
