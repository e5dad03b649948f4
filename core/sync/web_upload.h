// Sending a file to the web: up to 8 MiB in one request, larger files in resumable parts of the
// size the web names, each part tried up to three times, all paced on the limiter's upload lane.
// The content is fingerprinted again while it is read for sending, and an upload whose bytes no
// longer match the caller's fingerprint is not completed (see `kFileChangedMessage`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::sync {

inline constexpr std::uint64_t kLargestOneRequestUpload = 8'388'608;
inline constexpr std::uint64_t kDefaultPartSize = 8'388'608;
// A part the web asks for above this would have to be held in memory whole; it is refused.
inline constexpr std::uint64_t kLargestPartSize = 67'108'864;
inline constexpr int kTriesPerPart = 3;

// An upload in parts that the web has open.
struct PartUpload {
  std::string upload_id;
  std::uint64_t part_size = kDefaultPartSize;
  std::uint64_t part_count = 0;
  // Part numbers, in the order learned.
  std::vector<std::uint64_t> parts_received;
};

// The content type the web is told, from the file name's extension.
std::string upload_content_type(const std::filesystem::path& local_path);
// The number of parts of part_size that the size needs.
std::uint64_t part_count_for(std::uint64_t size, std::uint64_t part_size);
// Part n (from 1) covers part_size bytes from part_size × (n − 1), cut at the size.
std::uint64_t part_length(std::uint64_t size, std::uint64_t part_size, std::uint64_t n);
// Whether the web's figures describe parts that cover the size exactly, none above the largest
// part size.
bool parts_cover(std::uint64_t size, std::uint64_t part_size, std::uint64_t part_count);
// The bytes of the distinct parts received (a part number 0 counts as part 1).
std::uint64_t bytes_sent(const PartUpload& upload, std::uint64_t size);

}  // namespace tavlin::sync
