// The Details view's own folder type and the property lists of common file classes: the program's
// three properties go at the head of each class's PreviewDetails and FullDetails, the lists as they
// were are saved under the program's machine key (OriginalDetails) and put back on removal. Lists
// are read through HKCR and written only under HKLM\Software\Classes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace tavlin::app {

using NamePairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kOwnPropertyList =
    "Velquist.OrvikFiles.Stamped;Velquist.OrvikFiles.Shared;Velquist.OrvikFiles.AlsoIn";

NamePairs top_view_values();
NamePairs folder_type_values();

// The registry work of the two procedures. A read that fails, or finds a value that is not text, is
// absent; writes and deletes answer the registry error, which installing passes over.
class DetailsStore {
 public:
  std::optional<std::string> read_class_value(std::string_view key, std::string_view name) const;
  std::optional<std::string> read_machine_class_value(std::string_view key, std::string_view name) const;
  platform::RegResult<void> write_machine_class_value(std::string_view key, std::string_view name,
                                                      std::string_view text) const;
  platform::RegResult<void> delete_machine_class_value(std::string_view key, std::string_view name) const;
  std::optional<std::string> read_saved_details(std::string_view name) const;
  platform::RegResult<void> write_saved_details(std::string_view name, std::string_view text) const;
  // Deletes the key too once it holds no value.
  platform::RegResult<void> delete_saved_details(std::string_view name) const;
};

// The first candidate whose value (read_class_value) is not blank after trimming, with that value
// untrimmed.
std::optional<std::pair<std::string, std::string>> first_key_with_value(const std::vector<std::string>& candidates,
                                                                        const DetailsStore& store,
                                                                        std::string_view name);

std::string strip_own_properties(std::string_view list);
void install_details_lists(const DetailsStore& store, const std::vector<std::string>& extensions);
// Answers a line for every write or delete that failed with anything but "not found".
std::vector<std::string> restore_details_lists(const DetailsStore& store, const std::vector<std::string>& extensions);

}  // namespace tavlin::app
