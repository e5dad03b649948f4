// The steps that carry the stamping state out of the index: the Explorer snapshot (with the Orvik
// Folder requests taken in first) and the tray icon's tooltip.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/looks/folder_looks.h"
#include "app/state/app_state.h"
#include "app/state/output_lines.h"
#include "core/index/explorer_files.h"
#include "core/index/proof_results.h"
#include "core/index/snapshot_assembly.h"

namespace tavlin::app {

struct SnapshotSetup {
  std::optional<LeftPaneEntry> left_pane;
  index::SnapshotWriter write;  // empty: nothing is published
  LineSink err = print_err;
};

// The keys of view-links.json whose value is a non-blank text; none unless the whole file is one
// JSON object.
std::optional<std::unordered_set<std::string>> parse_view_links(std::string_view bytes);
// Off only for the exact text "0".
bool explorer_switch(const std::optional<std::string>& stored);
// Entries directly inside the folder that resolve to another place.
std::vector<index::LinkPair> link_pairs(const std::filesystem::path& folder);
void refresh_explorer_snapshot(AppState& state, const SnapshotSetup& setup);

std::string tooltip_text(const std::vector<index::StatusCount>& counts);
// Sets the text of the tray icon "main-tray"; does nothing when there is none.
using TooltipSetter = std::function<void(const std::string& text)>;
void update_tray_tooltip(const TooltipSetter& set_tooltip, AppState& state);

}  // namespace tavlin::app
