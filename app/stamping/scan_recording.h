// The recordings of one scan of a root, written in batches: a few hundred files are looked up in the
// index at once, those it does not know unchanged are hashed with the index lock free, then up to a
// few hundred are recorded in one transaction that is closed within 50 ms, each recording in it all
// or nothing. A kill loses at most the batch not yet committed, whose
// files the next scan finds again.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/stamping/file_observation.h"
#include "base/clock.h"
#include "core/index/file_records.h"

namespace tavlin::app {

class ScanRecorder {
 public:
  ScanRecorder(const Observation& with, std::optional<std::filesystem::path> root, std::vector<std::string> watched_keys,
               DayClock day);
  ScanRecorder(const ScanRecorder&) = delete;
  ScanRecorder& operator=(const ScanRecorder&) = delete;

  void observe(const std::filesystem::path& file);
  // Records what is still waiting; answers how many files the scan recorded.
  std::size_t finish();

 private:
  void examine_waiting();
  void flush();

  const Observation& with_;
  std::optional<std::filesystem::path> root_;
  std::vector<std::string> watched_keys_;
  DayClock day_;
  FileNames names_;
  std::vector<FileToExamine> waiting_;  // to be looked up in the index
  std::vector<index::ScannedFile> ready_;
  std::chrono::steady_clock::time_point first_ready_{};
  index::FolderDisplays folder_displays_;  // walked files are no links themselves
  std::size_t recorded_ = 0;
};

}  // namespace tavlin::app
