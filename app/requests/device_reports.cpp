/*
 * Sends two reports to the service: one from the folder progress table and one from the file tree
 * of the Tavlin folder. Both steps copy the install credential, ask a gate whether a report is
 * due, build and post the body, print a line on failure and record the outcome in the loop state
 * the gate reads next time. A missing reply counts as "try later", so it is recorded like any
 * other outcome. The progress and index locks are held only while rows are read, not during a
 * post.
 */
#include "app/requests/device_reports.h"

#include <variant>

#include "app/state/output_lines.h"
#include "base/clock.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "core/index/send_queue.h"
#include "core/service/display_texts.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using service::ReportOutcome;

namespace {

// A clock set before 1970 is reported as second 0: a reading of -5 becomes 0 before it is
// formatted.
std::string reported_at(DeviceFoldersWorld& world) { return service::time_text(std::max<std::int64_t>(0, world.unix_now())); }

// None when no reply came: the caller words that itself.
std::optional<ReportOutcome> outcome_of(const std::expected<service::StatusReply, service::ServiceError>& reply,
                                        const std::string& unreachable) {
  if (!reply) {
    print_err(unreachable + reply.error().text());
    return std::nullopt;
  }
  return service::classify_report_reply(reply->status, reply->value);
}

// The service's refusal text is printed between refused_before and refused_after, so those two
// must read as one sentence around it. The other two are whole lines.
struct ReportLines {
  const char* refused_before;
  const char* refused_after;
  const char* signed_out;
  const char* failed;
};

// An outcome of any other kind prints nothing.
void say_outcome(const ReportOutcome& outcome, const ReportLines& lines) {
  if (const auto* refused = std::get_if<ReportOutcome::Refused>(&outcome.kind)) {
    print_err(lines.refused_before + refused->text + lines.refused_after);
  } else if (std::holds_alternative<ReportOutcome::SignedOut>(outcome.kind)) {
    print_err(lines.signed_out);
  } else if (std::holds_alternative<ReportOutcome::TryLater>(outcome.kind)) {
    print_err(lines.failed);
  }
}

struct IndexCounts {
  std::uint64_t waiting = 0;
  std::uint64_t unreadable = 0;
};

// A count that cannot be read stays 0, so an index error does not hold back the folder report.
// Both counts are taken under one lock and so describe the same state of the index.
IndexCounts index_counts(AppState& state) {
  IndexCounts counts;
  const DayClock day = local_day_clock();
  auto index = state.index.lock();
  if (auto held = index::held_versions(*index, day)) counts.waiting = held->size();
  // The count is signed; without the check for a positive value, -1 would turn into a huge
  // unsigned number.
  if (auto unreadable = index::count_unreadable(*index); unreadable && *unreadable > 0) {
    counts.unreadable = static_cast<std::uint64_t>(*unreadable);
  }
  return counts;
}

}  // namespace

// Gives one entry for each folder, also when the progress table has no row for it; such an entry
// keeps its default state and numbers. The lock covers the whole loop, so all entries come from
// one state of the table.
std::vector<service::DeviceFolder> build_report_entries(DeviceFolderTables& tables,
                                                        const std::vector<DeviceFolder>& folders, bool paused) {
  std::vector<service::DeviceFolder> entries;
  auto progress = tables.progress.lock();
  for (const auto& folder : folders) {
    service::DeviceFolder entry;
    entry.folder_key = folder.folder_key;
    entry.label = folder.label;
    entry.kind = folder.kind;
    if (auto found = progress->find(folder.folder_key); found != progress->end()) {
      const FolderProgress& p = found->second;
      entry.state = p.state;
      // Progress can run past the total, for instance when read is 12 and total is 10; the entry
      // then says 10 of 10.
      entry.read = std::min(p.read, p.total);
      entry.total = p.total;
      entry.skipped = p.skipped;
      if (p.last_change_unix) entry.last_change_at = service::time_text(*p.last_change_unix);
    }
    // A sync folder in another state keeps that state while paused, and so do folders of other
    // kinds.
    if (paused && folder.kind == service::DeviceFolderKind::Sync && entry.state == ProgressState::Watched) {
      entry.state = ProgressState::Paused;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void folder_report_step(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders) {
  const bool paused = world.state->is_paused();
  const auto entries = build_report_entries(*world.tables, folders, paused);
  const auto credential = world.state->install_credential.copy();
  if (!credential) return;
  // The entries are built first because the gate takes them as input. The two index counts are
  // read only after it, so a change in those counts alone is not something the gate is shown.
  if (!service::should_send_folder_report(loop.folder_report, world.monotonic(), entries, *credential)) return;
  const IndexCounts counts = index_counts(*world.state);
  const auto body = service::build_device_folder_report(reported_at(world), entries, counts.waiting, counts.unreadable);
  const auto outcome =
      outcome_of(service::post_folder_report(world.client, *credential, body), "device_folders: could not reach Tavlin: ")
          .value_or(ReportOutcome{ReportOutcome::TryLater{}});
  say_outcome(outcome, {"device_folders: Tavlin refused the folder report (",
                        "); not trying again until the folders change",
                        "device_folders: this computer is signed out; the folder report waits for the next sign-in",
                        "device_folders: the folder report did not go through; trying again later"});
  // The clock is read again here, so the recorded time is after the post. Entries and credential
  // are the same ones the gate was given.
  service::record_folder_report_outcome(loop.folder_report, world.monotonic(), entries, *credential, outcome);
}

// The returned function keeps a reference to state and must not outlive it. It locks the index
// anew for each file, so the lock is free between files.
service::TreeLookup tree_fingerprint_lookup(AppState& state) {
  return [&state](const fs::path& file, std::uint64_t size, std::int64_t modified) -> std::optional<std::string> {
    try {
      auto index = state.index.lock();
      auto row = index::file_by_path(*index, file);
      if (!row || !*row) return std::nullopt;
      const auto& found = **row;
      // A negative size is ruled out before the cast, which would make it a large number. Time
      // must match exactly: a row with size 120 and time 100 gives no fingerprint for a file of
      // 120 bytes with time 101.
      if (found.size < 0 || static_cast<std::uint64_t>(found.size) != size || found.modified_unix != modified) {
        return std::nullopt;
      }
      return found.sha256;
    } catch (const PoisonedLock&) {
      return std::nullopt;
    }
  };
}

namespace {

ReportOutcome run_tree_report(DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders,
                              const std::string& credential) {
  std::vector<service::ReportRoot> roots;
  for (const auto& folder : folders) roots.push_back({folder.kind, folder.path});
  auto tree = service::tree_of_sync_folder(roots, tree_fingerprint_lookup(*world.state));
  if (!tree) {
    print_err("device_folders: could not read the Tavlin folder for the tree report: " + tree.error().message());
    return {ReportOutcome::TryLater{}};
  }
  // The lookup worked but there is no tree to report; the step tries later without printing.
  if (!*tree) return {ReportOutcome::TryLater{}};
  const service::TavlinTree& found = **tree;
  if (found.omitted > 0) {
    print_err("device_folders: the Tavlin folder holds " + std::to_string(found.omitted) +
        " more files than the tree report takes; sent the first " + std::to_string(service::kMaxTreeEntries));
  }
  if (found.skipped > 0) {
    print_err("device_folders: " + std::to_string(found.skipped) +
        " items in the Tavlin folder were left out of the tree report (path too deep, too long or not sendable)");
  }
  const auto body = service::build_tree_report(reported_at(world), found);
  const auto outcome = outcome_of(service::post_tree_report(world.client, credential, body),
                                  "device_folders: could not reach Tavlin for the Tavlin tree report: ");
  // outcome_of has already printed the reason, so this returns before say_outcome adds a second
  // line.
  if (!outcome) return {ReportOutcome::TryLater{}};
  say_outcome(*outcome, {"device_folders: Tavlin refused the Tavlin tree report (",
                          "); not trying again until the folder changes",
                          "device_folders: signed out; the Tavlin tree report waits for the next sign-in",
                          "device_folders: the Tavlin tree report did not go through; trying again later"});
  return *outcome;
}

}  // namespace

void tree_report_step(DeviceFoldersLoop& loop, DeviceFoldersWorld& world, const std::vector<DeviceFolder>& folders) {
  const auto credential = world.state->install_credential.copy();
  if (!credential) return;
  // This gate sees neither folders nor tree, since reading the tree is the costly part and happens
  // only once the gate has agreed.
  if (!service::should_send_tree_report(loop.tree_report, world.monotonic(), *credential)) return;
  const auto outcome = run_tree_report(world, folders, *credential);
  service::record_tree_report_outcome(loop.tree_report, world.monotonic(), *credential, outcome);
}

}  // namespace tavlin::app
