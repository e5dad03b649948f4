/*
 * Both adds append the path to the shared text first and let add_last look it up there, so a
 * folder and name are joined without a temporary string. A look-up probes slot after slot from the
 * hash and compares stored hashes before texts.
 */
#include "core/sync/rel_set.h"

#include <algorithm>
#include <functional>

namespace tavlin::sync {

namespace {

constexpr std::size_t kFirstSlots = 64;

std::size_t hash_of(std::string_view rel) { return std::hash<std::string_view>{}(rel); }

}  // namespace

// Needs a power-of-two table with an empty slot left, or the probe might never end. With 64 slots,
// hash 130 starts at 130 & 63 = 2.
std::size_t RelSet::slot_of(std::string_view rel, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return slot;
    const Place& place = places_[held - 1];
    if (place.hash == hash && text_of(place) == rel) return slot;
  }
}

void RelSet::grow() {
  slots_.assign(std::max(kFirstSlots, slots_.size() * 2), 0);
  for (std::size_t i = 0; i < places_.size(); ++i)
    slots_[slot_of(text_of(places_[i]), places_[i].hash)] = static_cast<std::uint32_t>(i + 1);
}

// The path is the text from `at` to the end; it is taken back out when it was there already.
bool RelSet::add_last(std::size_t at) {
  // Grows before the slot is sought, as growing moves slots. The 33rd path gives 33 * 2 = 66 > 64,
  // so 64 slots become 128.
  if ((places_.size() + 1) * 2 > slots_.size()) grow();
  const std::string_view rel = std::string_view(text_).substr(at);
  const std::size_t hash = hash_of(rel);
  const std::size_t slot = slot_of(rel, hash);
  if (slots_[slot] != 0) {
    text_.resize(at);
    return false;
  }
  places_.push_back({at, rel.size(), hash});
  slots_[slot] = static_cast<std::uint32_t>(places_.size());
  return true;
}

bool RelSet::add(std::string_view rel) {
  const std::size_t at = text_.size();
  text_.append(rel);
  return add_last(at);
}

bool RelSet::add_in(std::string_view folder_rel, std::string_view name) {
  const std::size_t at = text_.size();
  if (!folder_rel.empty()) {
    text_.append(folder_rel);
    text_ += '/';
  }
  text_.append(name);
  return add_last(at);
}

bool RelSet::contains(std::string_view rel) const {
  return !slots_.empty() && slots_[slot_of(rel, hash_of(rel))] != 0;
}

}  // namespace tavlin::sync
