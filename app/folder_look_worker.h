// The folder-look worker: one thread that gives the folders beneath Orvik Folders the columns, job
// by job. Bursts collapse: it waits 400 ms after the first job of a batch and walks each folder of
// the batch once. The program's queue is opened with its worker by the first job sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/orvik_folder_walks.h"
#include "base/channel.h"

namespace tavlin::app {

struct FolderLookWork {
  std::atomic<bool>& stopping;
  std::atomic<std::uint64_t>& pending;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Returns once the channel is closed.
void folder_look_worker(Receiver<FolderLookJob> jobs, const FolderLookWork& work);

// The program's queue, stopped by quitting and counted in the jobs Quit waits for; its worker
// thread starts with the first job.
std::shared_ptr<FolderLookQueue> program_folder_look_queue();

}  // namespace tavlin::app
