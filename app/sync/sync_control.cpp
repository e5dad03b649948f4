/*
 * Answers the windows' questions from the worker's shared record, the engine's status board and
 * the index, and passes their requests on as commands. Reads copy the board pointer out of its
 * slot, take one snapshot and work on that; no board means that no engine is open yet. The index
 * is reached through its lock, held in short scopes so that disk checks run without it. Requests
 * that change state set the shared flags before they send the command, so a status read sees the
 * change without waiting for the worker.
 */
#include "app/sync/sync_control.h"

#include <algorithm>
#include <array>
#include <set>

#include "app/state/output_lines.h"
#include "app/state/sync_wire.h"
#include "app/sync/status_derivation.h"
#include "app/ui/notice_memory.h"
#include "base/siphash.h"
#include "base/sqlite.h"
#include "core/index/file_records.h"
#include "core/index/path_keys.h"
#include "core/index/proof_results.h"
#include "core/index/send_queue.h"
#include "platform/shell/opener.h"

namespace tavlin::app {

namespace {

using namespace std::chrono_literals;

constexpr auto kResolveWait = 3s;
// 365 days in seconds: the pause is stored as a deadline, so one without an end is given a distant
// one.
constexpr auto kPauseFor = std::chrono::seconds(31'536'000);
// Has to equal the length of the hashes array in StampedCount, since the two are compared and
// copied index by index.
constexpr std::size_t kSignatureEntries = 8;
constexpr std::int64_t kListingPage = 64;

std::string last_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An entry with no hash, or a query that fails, counts as not stamped. Takes the index lock
// itself, so the caller must not be holding it.
bool is_stamped(AppState& state, const std::string& sha256) {
  if (sha256.empty()) return false;
  auto index = state.index.lock();
  auto stamped = index::is_stamped(*index, sha256);
  return stamped && *stamped;
}

// Index files in the Tavlin folder, newest first, until `out` holds `limit`. Rows are read a page at
// a time under the index lock; the disk is looked at without it.
void add_index_files(AppState& state, std::vector<RecentFile>& out, std::size_t limit) {
  std::string prefix;
  {
    auto index = state.index.lock();
    prefix = index::path_key(read_sync_folder(*index));
  }
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Exactly one closing slash, so a folder key "/x/tavlin" matches "/x/tavlin/a.txt" but not
  // "/x/tavlinette/a.txt".
  prefix += '/';
  std::set<std::string> names;
  // Seeded with what the engine list gave, so a file already shown there is not added again from
  // the index.
  for (const auto& file : out) names.insert(file.name);
  for (std::int64_t offset = 0; out.size() < limit; offset += kListingPage) {
    index::IndexResult<std::vector<index::FileListing>> page;
    {
      auto index = state.index.lock();
      // The offset counts rows read, not rows kept: a page whose files are all skipped still moves
      // on to the next. An empty or failed page ends the search with what was found so far.
      page = index::list_files_page(*index, offset, kListingPage);
    }
    if (!page || page->empty()) return;
    for (const auto& file : *page) {
      if (out.size() >= limit) return;
      if (!file.path.starts_with(prefix)) continue;
      std::error_code ec;
      // The error-code form does not throw on a file-system error; a path that cannot be checked
      // is skipped like a missing one.
      if (!std::filesystem::exists(file.display_path, ec)) continue;
      std::string display = file.display_path.string();
      std::ranges::replace(display, '\\', '/');
      std::string name = last_part(display);
      // Names are compared without their folder, so of two files called a.txt in different folders
      // only the newer is listed.
      if (!names.insert(name).second) continue;
      out.push_back({std::move(name), file.status != "proven" && file.status != "listed"});
    }
  }
}

}  // namespace

// The checks run from the most basic need down: signed out hides missing set-up, which hides an
// open error, which hides the engine. The index lock is dropped after the set-up check because
// status_of_engine takes it again.
EngineStatus SyncControl::status() {
  AppState& state = handle_->state();
  SyncShared& shared = handle_->shared();
  if (!state.signed_in()) return status::SignedOut{};
  {
    auto index = state.index.lock();
    if (!setup_done(*index)) return status::NeedsSetup{};
  }
  if (auto error = shared.open_error.copy()) return status::Attention{{note::NotSynced{"Tavlin", *error}}};
  auto board = shared.status_slot.copy();
  if (!board) {
    // With no engine yet, the flags alone decide, by the same test that adjusted_for_worker
    // applies to an up-to-date engine.
    const WorkerFlags flags = handle_->worker_flags();
    if (flags.pending_count == 0 && flags.pass_done && !flags.pass_wanted) return status::UpToDate{0};
    return status::Waiting{flags.pending_count};
  }
  return status_of_engine(*board);
}

EngineStatus SyncControl::status_of_engine(sync::StatusBoard& board) {
  AppState& state = handle_->state();
  SyncShared& shared = handle_->shared();
  const sync::SyncStatus snapshot = sync::status_snapshot(board);
  // Runs under the mark's own lock, since windows may ask at the same time and each call can raise
  // or reset it.
  EngineStatus out = shared.progress_mark.with([&](std::uint64_t& mark) { return engine_status_of(snapshot, mark); });
  out = adjusted_for_worker(std::move(out), handle_->worker_flags());
  std::optional<std::string> note_state;
  {
    auto index = state.index.lock();
    note_state = old_folders_note(*index);
  }
  out = with_old_folders_note(std::move(out), note_state);
  // Comes last so that the pause sees any attention raised by the note step and leaves it visible.
  return with_person_pause(std::move(out), shared.paused.load());
}

std::vector<RecentFile> SyncControl::recent_files(std::size_t limit) {
  std::vector<RecentFile> out;
  if (auto board = handle_->shared().status_slot.copy()) {
    const auto recent = sync::status_snapshot(*board).recent;
    for (const auto& entry : recent) {
      if (out.size() >= limit) break;
      out.push_back({last_part(entry.path), !is_stamped(handle_->state(), entry.sha256)});
    }
  }
  // The index only fills up what the engine list left short; with enough recent entries it is not
  // searched.
  if (out.size() < limit) add_index_files(handle_->state(), out, limit);
  return out;
}

void SyncControl::pause() {
  handle_->shared().paused = true;
  handle_->state().set_paused_until(kPauseFor);
  handle_->send_sync_command(command::Pause{});
}

void SyncControl::resume() {
  handle_->shared().paused = false;
  handle_->state().set_paused_until(std::nullopt);
  handle_->send_sync_command(command::Resume{});
}

void SyncControl::resolve_mass_delete(bool restore) {
  auto [reply, answer] = channel<command::MassDeleteSettled>("mass-delete reply");
  // The reply end moves into the command. The wait is bounded at three seconds and its outcome
  // dropped, so the notes are forgotten whether or not the worker answered.
  handle_->send_sync_command(command::ResolveMassDelete{restore, std::move(reply)});
  (void)answer.receive_until(std::chrono::steady_clock::now() + kResolveWait);
  forget_mass_delete_notes(handle_->state().notices);
}

std::filesystem::path SyncControl::current_sync_folder() {
  auto index = handle_->state().index.lock();
  return read_sync_folder(*index);
}

std::optional<std::string> SyncControl::open_folder_in_explorer() {
  std::error_code ec;
  // Made absolute first, so creating and opening do not depend on the working directory. Each
  // step's error text is returned at once, and no value means that the folder was opened.
  const auto folder = std::filesystem::absolute(current_sync_folder(), ec);
  if (ec) return ec.message();
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  (void)std::filesystem::status(folder, ec);
  if (ec) return ec.message();
  auto opened = platform::open_path(folder);
  if (!opened) return opened.error();
  return std::nullopt;
}

// A number that changes when the recent entries or their stamps do, so a caller can compare two
// values and redraw only on a difference. Zero stands for no engine.
std::uint64_t SyncControl::activity_signature() {
  auto board = handle_->shared().status_slot.copy();
  if (!board) return 0;
  const auto recent = sync::status_snapshot(*board).recent;
  const std::size_t taken = std::min(recent.size(), kSignatureEntries);
  static_assert(kSignatureEntries == 8);
  std::array<std::string_view, kSignatureEntries> hashes{};
  for (std::size_t i = 0; i < taken; ++i) hashes[i] = recent[i].sha256;
  std::uint64_t stamped = 0;
  {
    // The sync UI loop reads this every 2 seconds: the index is asked again only when the entries
    // changed or the index connection (the one every stamp is written through) wrote something.
    auto index = handle_->state().index.lock();
    // Taken after the index lock and held until the count is read, so the hashes, the change
    // counter and the count stay a matching set.
    auto cached = stamped_count_.lock();
    const std::int64_t changes = sqlite3_total_changes64(index->get());
    const bool same = cached->index_changes == changes &&
                      std::ranges::equal(cached->hashes, hashes, [](const std::string& a, std::string_view b) { return a == b; });
    if (!same) {
      auto counted = index::count_stamped(*index, hashes);
      cached->stamped = static_cast<std::uint64_t>(counted.value_or(0));
      // SQLite's change total is never negative, so -1 cannot match and a failed count is asked
      // again at the next call.
      cached->index_changes = counted ? changes : -1;
      for (std::size_t i = 0; i < hashes.size(); ++i) cached->hashes[i] = std::string(hashes[i]);
    }
    stamped = cached->stamped;
  }
  SipHash13 hash;
  for (std::size_t i = 0; i < taken; ++i) {
    const auto& path = recent[i].path;
    hash.update({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    // Closes each path, so "ab" then "c" does not hash like "a" then "bc". The byte 0xFF does not
    // occur in UTF-8 text.
    const std::uint8_t end = 0xFF;
    hash.update({&end, 1});
  }
  const std::uint64_t digest = hash.finish();
  if (recent.empty()) return digest;
  // The shifts keep the parts apart: the stamped count goes into the low bits, the newest version
  // from bit 8, the list length from bit 40. One more stamp, from 0 to 1, flips just the lowest
  // bit.
  return digest ^ stamped ^ (std::uint64_t{recent.size()} << 40) ^ (std::uint64_t{recent[0].version} << 8);
}

// The recent results reach back 100 files, enough for what a notice says.
std::uint64_t SyncControl::stamped_files_sent_since(std::int64_t unix_time) {
  auto board = handle_->shared().status_slot.copy();
  if (!board) return 0;
  std::uint64_t count = 0;
  for (const auto& entry : sync::status_snapshot(*board).recent)
    if (entry.at >= unix_time && is_stamped(handle_->state(), entry.sha256)) ++count;
  return count;
}

void SyncControl::sync_now() {
  SyncShared& shared = handle_->shared();
  // The flags go up before the command is sent: the interrupt reaches work already running, and
  // pass_wanted keeps an up-to-date engine showing as waiting.
  shared.pass_wanted = true;
  shared.interrupt->store(true);
  *shared.sync_now_at.lock() = shared.now();
  index::IndexResult<std::int64_t> released;
  {
    auto index = handle_->state().index.lock();
    // A failed release is only reported; the pass is still asked for below.
    released = index::release_all_holds(*index);
  }
  if (!released)
    print_err("sync_now: could not release the held files: " + released.error().text());
  else if (*released > 0)
    print_out("sync_now: released " + std::to_string(*released) + " file(s) held for tonight");
  handle_->state().want_everything();
  handle_->send_sync_command(command::SyncNow{});
}

std::shared_ptr<SyncControl> start_sync_worker(std::shared_ptr<AppState> state) {
  return std::make_shared<SyncControl>(launch_sync_worker(std::move(state), platform_engine_hooks()));
}

}  // namespace tavlin::app
