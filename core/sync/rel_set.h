// An exact set of relative paths for a pass's many look-ups: the paths are kept as one block of
// text with an open-addressing table of their places, so neither adding nor asking allocates per
// path. Answers are exact: a path is found only when the same text was added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::sync {

class RelSet {
 public:
  void reserve(std::size_t paths, std::size_t text_bytes);
  // Adds rel as the next path, numbered from 0 in the order added; a path added before keeps its
  // first number and false is returned.
  bool add(std::string_view rel);
  // The same, with the path given as a folder's relative path and a name in it ("" for the root).
  bool add_in(std::string_view folder_rel, std::string_view name);
  // The number rel was added with, if it was.
  std::optional<std::size_t> find(std::string_view rel) const;
  bool contains(std::string_view rel) const { return find(rel).has_value(); }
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
  void grow();

  std::string text_;
  std::vector<Place> places_;
  // Each slot holds a place's number plus one; 0 is empty. Kept at most half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace tavlin::sync
