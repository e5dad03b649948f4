// The folder-look worker: one thread that gives the folders beneath Orvik Folders the columns, job
// by job. Bursts collapse: it waits 400 ms after the first job of a batch and walks each folder of
// the batch once. The program's queue is opened with its worker by the first job sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/folders/orvik_folder_walks.h"
#include "base/channel.h"
#include "base/guarded.h"

namespace tavlin::app {

// A test run later, on the folder-look worker's thread, for each folder it visits.
using FolderTest = std::function<bool(const std::filesystem::path& folder)>;
// True while the folder is, or lies in, a folder of the shared list; a poisoned lock answers false.
FolderTest lies_in_orvik_folder(std::shared_ptr<FolderList> list);

enum class FolderLookFlag : int { OrvikRoot = 0, NewFolder = 1 };

struct FolderLookJob {
  std::filesystem::path data_folder;
  std::filesystem::path folder;
  FolderLookFlag flag = FolderLookFlag::NewFolder;
  FolderTest test;
};

// The sending end of the folder-look worker's channel, opened (with the worker) by the first send,
// the count of pending jobs, and the flag that stops all folder-look work for good.
struct FolderLookQueue {
  using Opener = std::function<Sender<FolderLookJob>()>;
  FolderLookQueue(Opener open, std::atomic<bool>& stopping, std::atomic<std::uint64_t>& pending)
      : sender("folder-look queue", std::nullopt), open(std::move(open)), stopping(stopping), pending(pending) {}
  Guarded<std::optional<Sender<FolderLookJob>>> sender;
  Opener open;
  std::atomic<bool>& stopping;
  std::atomic<std::uint64_t>& pending;
};

// The worker's check after every 25 folders of a walk: 20 ms, so that a large tree never competes
// with the loop, then the job's test, or false once folder-look work stops.
bool pause_before_next_folder(const FolderLookJob& job, const std::atomic<bool>& stopping,
                              const std::function<void(std::chrono::milliseconds)>& sleep);

// Dropped once folder-look work stops or when the worker is gone.
void queue_folder_job(FolderLookQueue& queue, const std::filesystem::path& data_folder,
                      const std::filesystem::path& folder, FolderLookFlag flag, FolderTest test);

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
