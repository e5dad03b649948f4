// The five texts of the Properties page, from the snapshot entry alone.
#pragma once

#include <string>

#include "windows-shell/explorer-snap/snapshot_format.h"

namespace tavlin::shell {

struct PageTexts {
  std::string stamp_line;
  std::string fingerprint;
  std::string version_line;
  std::string places;
  std::string who_has_it;
  bool operator==(const PageTexts&) const = default;
};

PageTexts page_texts(const EntryFields& entry);

}  // namespace tavlin::shell
