// The Explorer snapshot file: magic "KZTS", version 2, the flag byte, the root and entry counts, then
// length-prefixed UTF-8 texts (little-endian, no padding). A parsed file keeps its bytes once and one
// offset per root and entry; entries are sorted by key bytes, so look-ups are binary searches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::shell {

inline constexpr std::string_view kSnapshotMagic = "KZTS";
inline constexpr std::uint32_t kSnapshotVersion = 2;
inline constexpr std::size_t kSnapshotHeaderSize = 17;
inline constexpr std::string_view kSlotFileName = "explorer-snap.slot";
inline constexpr std::size_t kRootLimit = 520;

// Byte limit and length-prefix width of each entry text, in file order.
struct FieldSpec {
  std::size_t limit;
  int width;
};
inline constexpr std::array<FieldSpec, 8> kEntryFields{
    {{520, 2}, {32, 1}, {80, 2}, {64, 1}, {80, 2}, {40, 1}, {12, 1}, {120, 2}}};

// "explorer-snap-" + the slot digit + ".bin"
std::string snapshot_file_name(int slot);

// One file as the snapshot carries it.
struct SnapshotEntry {
  std::string key;
  std::string status;
  std::string also_in;
  std::string sha256;
  std::string record_id;
  std::string proven_on;
  std::string version_count;
  std::string sharing;
  bool operator==(const SnapshotEntry&) const = default;
};

// The seven texts after an entry's key.
struct EntryFields {
  std::string status;
  std::string also_in;
  std::string sha256;
  std::string record_id;
  std::string proven_on;
  std::string version_count;
  std::string sharing;
  bool operator==(const EntryFields&) const = default;
};

struct PrefixedText {
  std::string_view text;
  std::size_t next;
};
// The text at `pos` behind its 1- or 2-byte length; none when it runs past the end or is not UTF-8.
std::optional<PrefixedText> read_prefixed_text(std::string_view bytes, std::size_t pos, int width);

class Snapshot {
 public:
  bool shell_enabled() const { return shell_enabled_; }
  std::size_t root_count() const { return roots_.size(); }
  std::size_t entry_count() const { return entries_.size(); }
  std::string_view root(std::size_t i) const;
  std::string_view entry_key(std::size_t i) const;
  EntryFields entry_fields(std::size_t i) const;

  // The entry whose key is exactly `key`.
  std::optional<std::size_t> find(std::string_view key) const;
  // Whether the folder key is a root or some entry lies beneath it.
  bool covers(std::string_view folder_key) const;

 private:
  friend std::optional<Snapshot> parse_snapshot(std::string bytes);
  std::string bytes_;
  bool shell_enabled_ = false;
  std::vector<std::uint32_t> roots_;
  std::vector<std::uint32_t> entries_;
};

// None when the file is short, has another magic or version, or any text is cut or not UTF-8.
// Bytes after the last entry are ignored. Files of 4 GiB or more are refused.
std::optional<Snapshot> parse_snapshot(std::string bytes);

// The whole file: roots and entries cut to their limits (never inside a character), made valid UTF-8,
// empty ones dropped, sorted by bytes, and only the first of equal keys kept (a stable sort).
std::string encode_snapshot(std::vector<SnapshotEntry> entries, std::vector<std::string> roots, bool shell_enabled);

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit);

}  // namespace tavlin::shell
