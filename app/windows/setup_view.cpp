#include "app/windows/setup_view.h"

#include "app/account/account.h"
#include "app/state/sync_wire.h"
#include "app/ui/central_time.h"
#include "base/utf8.h"
#include "core/index/file_records.h"
#include "core/index/path_keys.h"

namespace tavlin::app {

std::optional<StampedFile> latest_stamped_file(const Connection& index, const std::filesystem::path& folder) {
  std::string prefix = index::path_key(folder);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  const auto files = index::list_files(index);
  if (!files) return std::nullopt;
  for (const auto& file : *files) {
    if (file.status != "proven" || !file.path.starts_with(prefix)) continue;
    const auto shown = file.display_path.empty() ? std::filesystem::path(file.path) : file.display_path;
    return StampedFile{utf8_lossy(shown.filename().string()), central_time_text(file.modified_unix, true).value_or("")};
  }
  return std::nullopt;
}

SetupRecord setup_state_record(AppState& state) {
  const auto account = account_status(state);
  auto index = state.index.lock();
  const auto folder = read_sync_folder(*index);
  SetupRecord record;
  record.signed_in = account.signed_in;
  if (account.signed_in) record.name = account.display_name;
  record.folder = utf8_lossy(folder.string());
  record.start_with_windows = switch_on(*index, "start_with_windows");
  record.explorer_marks = switch_on(*index, "explorer_shell");
  record.first_file = latest_stamped_file(*index, folder);
  record.setup_done = setup_done(*index);
  return record;
}

}  // namespace tavlin::app
