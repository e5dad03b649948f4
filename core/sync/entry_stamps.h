// Every entry's stamp as a pass compares them with the folder: read in one statement, the texts
// kept in one block, so reading ten thousand entries makes a handful of allocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavlin::sync {

// One entry's stamp; its texts are views into the EntryStamps that holds it.
struct EntryStamp {
  std::string_view rel;
  std::string_view entity_id;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const EntryStamp&) const = default;
};

// Added by rel in byte order, as the store reads them; `find` relies on that order. Moves keep the
// views valid; copies are not made.
class EntryStamps {
 public:
  EntryStamps() = default;
  EntryStamps(EntryStamps&&) = default;
  EntryStamps& operator=(EntryStamps&&) = default;
  EntryStamps(const EntryStamps&) = delete;
  EntryStamps& operator=(const EntryStamps&) = delete;

  // Adds the stamp of the next entry. Every stamp is added before `finish`, called once, makes the
  // views: the block may move while it grows.
  void add(std::string_view rel, std::string_view entity_id, std::uint64_t size, std::int64_t mtime);
  void finish();

  const std::vector<EntryStamp>& all() const { return stamps_; }
  // The place of rel's stamp, trying `near` first: a listing in path order asks mostly for the
  // stamp after the last one it found.
  std::optional<std::size_t> find(std::string_view rel, std::size_t near = 0) const;

 private:
  struct Pending {
    std::size_t rel_at = 0;
    std::size_t rel_size = 0;
    std::size_t entity_at = 0;
    std::size_t entity_size = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
  };
  std::vector<char> text_;
  std::vector<Pending> pending_;
  std::vector<EntryStamp> stamps_;
};

}  // namespace tavlin::sync
