// The engine status in words and buttons: the popover card, the tray tooltip, the notices of
// attention notes with their keys, the gear and tray menu, and the count and size texts. Pure:
// no file, lock or thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/engine_status.h"
#include "app/ui/ui_records.h"

namespace tavlin::app {

// "1 file", "0 files".
std::string count_noun(std::uint64_t n, std::string_view singular, std::string_view plural);
// "1 KB" up to 1 MiB (rounded up), "12 MB" up to 1 GiB (rounded), then "1.5 GB".
std::string human_size(std::uint64_t bytes);

CardView build_status_view(const EngineStatus& status, const std::vector<RecentFile>& recent,
                           const std::optional<std::string>& signed_in_name);
// An up-to-date card mentions the files held for tonight's stamping.
CardView add_stamps_tonight(CardView view, std::uint64_t held);
std::string describe_activity(const status::Syncing& syncing, std::uint64_t bytes_left);
std::string tray_status_line(const EngineStatus& status);

struct NoticeText {
  std::string title;
  std::string body;
  bool operator==(const NoticeText&) const = default;
};
NoticeText notice_text(const Note& note);
// Equal keys are the same notice.
std::string note_key(const Note& note);

// The nine entries of the gear menu and the tray menu.
std::vector<MenuItem> menu_items(bool paused, const std::optional<std::string>& display_name);

}  // namespace tavlin::app
