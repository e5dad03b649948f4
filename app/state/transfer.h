// The process-wide table from the path of a file in transfer to that transfer's cancel flag, so a
// window can ask a transfer to stop. Nothing enters transfers yet, so it stays empty.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace tavlin::app {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Enters the transfer of the path (compared byte for byte), replacing an earlier one.
void register_transfer(std::string path, CancelFlag flag);
// True when a transfer of exactly this path was listed and its flag is now raised; the entry stays.
bool cancel_transfer(std::string_view path);

}  // namespace tavlin::app
