// An exact set of relative paths for a pass's many look-ups: the paths are kept as one block of
// text with an open-addressing table of their places, so neither adding nor asking allocates per
// path. Answers are exact: a path is found only when the same text was added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::sync {

class RelSet {
 public:
  // Adds rel; false when it was there already.
  bool add(std::string_view rel);
  // The same, with the path given as a folder's relative path and a name in it ("" for the root).
  bool add_in(std::string_view folder_rel, std::string_view name);
  bool contains(std::string_view rel) const;
  std::size_t size() const { return places_.size(); }

 private:
  struct Place {
    std::size_t at = 0;
    std::size_t length = 0;
    std::size_t hash = 0;
  };
  std::string_view text_of(const Place& place) const { return std::string_view(text_).substr(place.at, place.length); }
  // The slot holding rel, or the empty slot where it would go.
  std::size_t slot_of(std::string_view rel, std::size_t hash) const;
  bool add_last(std::size_t at);
  // Doubles the table and puts every place back.
  void grow();

  std::string text_;
  std::vector<Place> places_;
  // Each slot holds a place's number plus one; 0 is empty. Kept at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace tavlin::sync
