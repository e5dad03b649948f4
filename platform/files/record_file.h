// Append-only record files that several processes write at once: one line per record, its fields
// separated by tabs, each line appended in one write under an exclusive lock on the file. Tabs, line
// breaks and backslashes inside a field are escaped, so any text (a path holding a line break) reads
// back as written.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlin::platform {

using RecordFields = std::vector<std::string>;

// Creates the file and its folders when missing. With a cap, a file the record would take past that
// many bytes is first moved aside to its `.1` name (the older one there goes), as the sync log is.
std::expected<void, std::string> append_record(const std::filesystem::path& file, const RecordFields& fields,
                                               std::optional<std::uint64_t> cap = std::nullopt);
// Where a capped file's older records are.
std::filesystem::path moved_aside_path(const std::filesystem::path& file);
// Every record in the order written; a missing file holds none.
std::expected<std::vector<RecordFields>, std::string> read_records(const std::filesystem::path& file);

}  // namespace tavlin::platform
