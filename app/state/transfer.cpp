#include "app/state/transfer.h"

#include <map>

#include "base/guarded.h"

namespace tavlin::app {

namespace {

using TransferTable = std::map<std::string, CancelFlag, std::less<>>;

// Process-wide: the window command that cancels is handed no transfer, so the table is where the two
// meet. The thread that delivers window commands locks it, and so will each transfer's own thread.
Guarded<TransferTable>& table() {
  static Guarded<TransferTable> transfers("transfer table");
  return transfers;
}

}  // namespace

void register_transfer(std::string path, CancelFlag flag) { (*table().lock())[std::move(path)] = std::move(flag); }

bool cancel_transfer(std::string_view path) {
  auto held = table().lock();
  auto found = held->find(path);
  if (found == held->end()) return false;
  found->second->store(true);
  return true;
}

}  // namespace tavlin::app
