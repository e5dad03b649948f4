/*
 * Gathers stamps in two steps: add appends both texts to one character block and records offsets,
 * then finish turns the offsets into views that find searches.
 */
#include "core/sync/entry_stamps.h"

#include <algorithm>

namespace tavlin::sync {

void EntryStamps::add(std::string_view rel, std::string_view entity_id, std::uint64_t size, std::int64_t mtime) {
  // Offsets survive the block moving as it grows; "a" then "id-0" in an empty block gives 0, 1, 1,
  // 4.
  const std::size_t rel_at = text_.size();
  text_.insert(text_.end(), rel.begin(), rel.end());
  const std::size_t entity_at = text_.size();
  text_.insert(text_.end(), entity_id.begin(), entity_id.end());
  pending_.push_back({rel_at, rel.size(), entity_at, entity_id.size(), size, mtime});
}

void EntryStamps::finish() {
  const char* base = text_.data();
  stamps_.reserve(stamps_.size() + pending_.size());
  for (const Pending& p : pending_)
    stamps_.push_back({std::string_view(base + p.rel_at, p.rel_size), std::string_view(base + p.entity_at, p.entity_size),
                       p.size, p.mtime});
  pending_.clear();
  pending_.shrink_to_fit();
}

std::optional<std::size_t> EntryStamps::find(std::string_view rel, std::size_t near) const {
  if (near < stamps_.size() && stamps_[near].rel == rel) return near;
  // A missing rel lands on its successor, so "a/" stops at "a/b" and the equality test turns it
  // away.
  const auto found = std::lower_bound(stamps_.begin(), stamps_.end(), rel,
                                      [](const EntryStamp& stamp, std::string_view key) { return stamp.rel < key; });
  if (found == stamps_.end() || found->rel != rel) return std::nullopt;
  return static_cast<std::size_t>(found - stamps_.begin());
}

}  // namespace tavlin::sync
