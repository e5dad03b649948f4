/*
 * Takes the files of a walk one at a time, gathers them in a waiting list, and passes them in
 * groups through lookup, hashing and recording. observe() fills the list and has it examined at
 * 512 files; what needs recording moves to a ready list, which flush() writes to the index.
 * finish() has to come last, because a waiting list short of 512 is examined nowhere else.
 */
#include "app/stamping/scan_recording.h"

#include <span>

#include "core/index/file_records.h"
#include "core/index/path_keys.h"

namespace tavlin::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kFilesPerBatch = 512;
// Also the longest a batch's transaction stays open, so the longest another connection waits.
constexpr auto kBatchTime = 50ms;

}  // namespace

ScanRecorder::ScanRecorder(const Observation& with, std::optional<fs::path> root, std::vector<std::string> watched_keys,
                           DayClock day)
    : with_(with),
      root_(std::move(root)),
      watched_keys_(std::move(watched_keys)),
      day_(std::move(day)),
      names_{[this](const std::string& key) { return hold_day_for_key(watched_keys_, key, day_); },
             [this](const fs::path& file) { return folder_displays_.of(file); }} {}

void ScanRecorder::observe(const fs::path& file) {
  auto looked = look_at_file(file, root_, with_);
  if (!looked) return;
  waiting_.push_back(std::move(*looked));
  if (waiting_.size() >= kFilesPerBatch) examine_waiting();
}

std::size_t ScanRecorder::finish() {
  // Examining comes first, because it can leave newly hashed files in ready_ that still need the
  // flush.
  examine_waiting();
  flush();
  return recorded_;
}

void ScanRecorder::examine_waiting() {
  std::vector<index::KnownQuery> queries;
  queries.reserve(waiting_.size());
  for (const auto& file : waiting_) queries.push_back({file.key, file.size, file.modified});
  // The lock is a temporary that ends with this statement, so the hashing below runs without it.
  auto known = index::known_files(*with_.index.lock(), queries);
  for (std::size_t i = 0; known && i < waiting_.size(); ++i) {
    auto ready = hash_file(std::move(waiting_[i]), (*known)[i], with_, names_);
    if (!ready) continue;
    // The age counts from the first file put into an empty list, so time spent on files that need
    // no recording does not cut a batch short.
    if (ready_.empty()) first_ready_ = std::chrono::steady_clock::now();
    ready_.push_back(std::move(*ready));
    if (ready_.size() >= kFilesPerBatch || std::chrono::steady_clock::now() - first_ready_ >= kBatchTime) flush();
  }
  waiting_.clear();
}

void ScanRecorder::flush() {
  const std::span<const index::ScannedFile> files(ready_);
  std::size_t taken = 0;
  while (taken < files.size()) {
    // The lock is let go between batches, so the windows and the sync worker get their turn.
    auto batch = index::record_scanned_batch(*with_.index.lock(), files.subspan(taken), kBatchTime);
    if (!batch) break;
    taken += batch->taken;
    recorded_ += batch->recorded;
  }
  ready_.clear();
}

}  // namespace tavlin::app
