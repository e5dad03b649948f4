/*
 * Takes folder jobs under a lock and does them on one worker thread. queue_folder_job counts a job
 * as pending and sends it; folder_look_worker wakes on the first, lets a burst gather, works
 * through the batch and lowers the count by its size. The stop flag is looked at when queueing,
 * before each job and during a walk, so jobs still in the channel are taken out and counted off
 * without work.
 */
#include "app/looks/folder_look_worker.h"

#include <algorithm>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/looks/folder_looks.h"
#include "app/state/output_lines.h"
#include "app/state/quit.h"
#include "core/index/path_keys.h"
#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace fs = std::filesystem;

FolderTest lies_in_orvik_folder(std::shared_ptr<FolderList> list) {
  return [list = std::move(list)](const fs::path& folder) {
    const std::string key = index::path_key(folder);
    try {
      auto held = list->lock();
      // The list is read afresh on each call, so a folder taken off it after the job was queued no
      // longer passes.
      return std::ranges::any_of(
          *held, [&](const fs::path& listed) { return index::is_under_root(index::path_key(listed), key); });
    } catch (const PoisonedLock&) {
      return false;
    }
  };
}

bool pause_before_next_folder(const FolderLookJob& job, const std::atomic<bool>& stopping,
                              const std::function<void(std::chrono::milliseconds)>& sleep) {
  // Sleeping first means that a stop set during the pause is seen right after it.
  sleep(std::chrono::milliseconds(20));
  return !stopping.load() && job.test && job.test(job.folder);
}

void queue_folder_job(FolderLookQueue& queue, const fs::path& data_folder, const fs::path& folder,
                      FolderLookFlag flag, FolderTest test) {
  if (queue.stopping.load()) return;
  try {
    auto sender = queue.sender.lock();
    if (!*sender) *sender = queue.open();
    // Counted before the send: the worker may finish the job at once, and taking it off a count of
    // 0 would wrap the unsigned number.
    ++queue.pending;
    if (!(*sender)->send(FolderLookJob{data_folder, folder, flag, std::move(test)})) --queue.pending;
  } catch (const PoisonedLock&) {
    // A poisoned queue drops the job; the worker's side ends the program.
  }
}

namespace {

constexpr std::chrono::milliseconds kBatchWait{400};

std::optional<FolderLookJob> wait_for_job(Receiver<FolderLookJob>& jobs) {
  for (;;) {
    // The hour is only a limit on one wait; when it runs out the loop waits again.
    auto got = jobs.receive_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
    if (auto* job = std::get_if<FolderLookJob>(&got)) return std::move(*job);
    if (std::holds_alternative<ChannelClosed>(got)) return std::nullopt;
  }
}

std::vector<FolderLookJob> take_batch(Receiver<FolderLookJob>& jobs, FolderLookJob first) {
  std::vector<FolderLookJob> batch;
  batch.push_back(std::move(first));
  for (;;) {
    // A deadline of now takes what is already queued and does not wait for more.
    auto more = jobs.receive_until(std::chrono::steady_clock::now());
    auto* job = std::get_if<FolderLookJob>(&more);
    if (!job) return batch;
    batch.push_back(std::move(*job));
  }
}

void work_on(const FolderLookJob& job, const FolderLookWork& work) {
  const bool include_root = job.flag == FolderLookFlag::NewFolder;
  const auto keep_going = [&] { return pause_before_next_folder(job, work.stopping, work.sleep); };
  const ColumnsSummary summary = apply_columns_under(folder_look_paths(job.data_folder), job.folder, include_root, keep_going);
  // A walk that wrote nothing and failed nowhere prints no line, even if it met folders already
  // done.
  if (summary.written + summary.failures.size() == 0) return;
  print_out("folder_icon: columns in " + index::path_text(job.folder) + ": " + std::to_string(summary.written) +
            " new, " + std::to_string(summary.already) + " already, " + std::to_string(summary.kept) + " kept, " +
            std::to_string(summary.failures.size()) + " could not be written");
}

void work_on_batch(std::vector<FolderLookJob>& batch, const FolderLookWork& work) {
  std::set<std::pair<std::string, FolderLookFlag>> seen;
  for (auto& job : batch) {
    if (work.stopping.load()) continue;
    // The flag is part of the key because it decides whether the root itself gets the columns, so
    // one folder queued under both flags is handled once for each.
    if (!seen.emplace(index::path_key(job.folder), job.flag).second) continue;
    if (!job.test || !job.test(job.folder)) continue;
    work_on(job, work);
  }
  // Skipped jobs are included, since each was counted when it was queued.
  const std::size_t count = batch.size();
  batch.clear();  // the jobs and what their tests hold go before the count drops
  work.pending -= count;
}

}  // namespace

void folder_look_worker(Receiver<FolderLookJob> jobs, const FolderLookWork& work) {
  for (;;) {
    auto job = wait_for_job(jobs);
    if (!job) return;
    work.sleep(kBatchWait);
    auto batch = take_batch(jobs, std::move(*job));
    work_on_batch(batch, work);
  }
}

std::shared_ptr<FolderLookQueue> program_folder_look_queue() {
  static const auto queue = std::make_shared<FolderLookQueue>(
      [] {
        auto [sender, receiver] = channel<FolderLookJob>("folder looks");
        // Holding the receiver by shared pointer lets the closure be copied even if the receiver
        // can only be moved.
        auto body = [receiver = std::make_shared<Receiver<FolderLookJob>>(std::move(receiver))]() mutable {
          FolderLookWork work{quitting(), folder_icon_jobs_pending(),
                              [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
          folder_look_worker(std::move(*receiver), work);
        };
        if (!platform::start_thread({}, std::move(body))) platform::fatal("failed to spawn thread");
        return std::move(sender);
      },
      quitting(), folder_icon_jobs_pending());
  return queue;
}

}  // namespace tavlin::app
