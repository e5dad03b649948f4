// Every record a page receives, with its one JSON writer: a compact object whose keys are all
// present, in a fixed order, an absent value written as null. Text that is not UTF-8 is written with
// U+FFFD in place of each bad sequence, so one odd file name never fails a whole view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/sync_failures.h"
#include "app/ui/status_window.h"
#include "app/ui/ui_records.h"

namespace tavlin::app {

struct FolderRow {
  std::string folder_key;
  std::string label;
  std::string path;
  std::string status;
  bool operator==(const FolderRow&) const = default;
};

struct CreditsCard {
  std::string state;
  std::string label;
  std::string amount;
  std::string small;
  std::string note;
  bool operator==(const CreditsCard&) const = default;
};

struct OwnKeyCard {
  std::string state;
  std::string title;
  std::string line;
  std::optional<std::string> button;
  bool operator==(const OwnKeyCard&) const = default;
};

struct StampedFile {
  std::string name;
  std::string when;  // US Central time with the zone's abbreviation
  bool operator==(const StampedFile&) const = default;
};

struct SetupRecord {
  bool signed_in = false;
  std::optional<std::string> name;
  std::string folder;
  bool start_with_windows = true;
  bool explorer_marks = true;
  std::optional<StampedFile> first_file;
  bool setup_done = false;
  bool operator==(const SetupRecord&) const = default;
};

struct PrefsRecord {
  std::string folder;
  bool start_with_windows = true;
  bool explorer_marks = true;
  bool pause_on_mass_delete = true;
  bool signed_in = false;
  std::optional<std::string> account_name;
  bool notices_on = true;
  std::optional<std::uint32_t> upload_limit_kbps;
  std::optional<std::uint32_t> download_limit_kbps;
  bool pause_metered = false;
  bool operator==(const PrefsRecord&) const = default;
};

using PageJson = nlohmann::ordered_json;

PageJson page_json(const Button& button);
PageJson page_json(const MessageCard& card);
PageJson page_json(const InflightLine& line);
PageJson page_json(const CardView& view);
PageJson page_json(const MenuItem& item);
PageJson page_json(const StatusRow& row);
PageJson page_json(const InflightEntry& entry);
PageJson page_json(const StatusWindowView& view);
PageJson page_json(const FailureRow& row);
PageJson page_json(const FolderRow& row);
PageJson page_json(const CreditsCard& card);
PageJson page_json(const OwnKeyCard& card);
PageJson page_json(const StampedFile& file);
PageJson page_json(const SetupRecord& record);
PageJson page_json(const PrefsRecord& record);

// A list of records is the array itself.
template <class T>
PageJson page_json(const std::vector<T>& items) {
  PageJson out = PageJson::array();
  for (const auto& item : items) out.push_back(page_json(item));
  return out;
}

// The compact text of a record.
std::string page_json_text(const PageJson& value);

}  // namespace tavlin::app
