// Append-only record files that several processes write at once: one line per record, its fields
// separated by tabs, each line appended in one write under an exclusive lock on the file. Tabs, line
// breaks and backslashes inside a field are escaped, so any text (a path holding a line break) reads
// back as written.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::platform {

using RecordFields = std::vector<std::string>;

// Creates the file and its folders when missing.
std::expected<void, std::string> append_record(const std::filesystem::path& file, const RecordFields& fields);
// Every record in the order written; a missing file holds none.
std::expected<std::vector<RecordFields>, std::string> read_records(const std::filesystem::path& file);

}  // namespace tavlin::platform
