/*
 * Holds a slot for each window behind one table lock, and wakes the event streams through a
 * separate tick counter. A producer changes a slot, lets go of the table, then moves the tick; a
 * stream reads the tick, takes its outbox and waits for the tick to move, so a push in between is
 * not missed. The two locks are not held together. Load ids tie calls, listens and outbox to one
 * page, and stream numbers tell the newest stream from those it replaced.
 */
#include "platform/ui/ui_windows.h"

#include <algorithm>

namespace tavlin::platform {
namespace {
// Load ids a window remembers as replaced, so that a late call of an old page changes nothing.
constexpr std::size_t kRetiredLoads = 32;
}  // namespace

// Ids count up and are not reused, so a late call for a removed window finds nothing.
std::string UiWindows::add(const std::string& label, const std::string& page) {
  auto table = table_.lock();
  std::string id = std::to_string(table->next_id++);
  table->slots[id].window = {label, page};
  return id;
}

void UiWindows::remove(const std::string& id) {
  table_.lock()->slots.erase(id);
  notify();
}

std::optional<UiWindow> UiWindows::find(const std::string& id) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  if (it == table->slots.end()) return std::nullopt;
  return it->second.window;
}

// The caller holds the table lock. After loads A and then B, A is in the retired list: a late call
// from A gets false and B's state stays as it is.
bool UiWindows::adopt(Slot& slot, const std::string& load) {
  if (load == slot.load) return true;
  if (std::ranges::find(slot.retired, load) != slot.retired.end()) return false;
  if (!slot.load.empty()) slot.retired.push_back(slot.load);
  // Only the latest 32 replaced ids are kept; the 33rd pushes out the oldest.
  if (slot.retired.size() > kRetiredLoads) slot.retired.pop_front();
  slot.load = load;
  // Listens and waiting items belong to the page that is gone; the new page must not receive them.
  slot.listens.clear();
  slot.outbox.clear();
  return true;
}

bool UiWindows::adopt_load(const std::string& id, const std::string& load) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  return it != table->slots.end() && adopt(it->second, load);
}

// A reconnect with the current load keeps its outbox, since adopt clears only for a new load. The
// new number makes take return none to the earlier stream.
std::optional<std::uint64_t> UiWindows::attach_stream(const std::string& id, const std::string& load) {
  std::optional<std::uint64_t> stream;
  {
    auto table = table_.lock();
    auto it = table->slots.find(id);
    if (it == table->slots.end() || table->stopped || !adopt(it->second, load)) return std::nullopt;
    it->second.stream = table->next_stream++;
    it->second.stream_open = true;
    stream = it->second.stream;
  }
  notify();  // an earlier stream of the window sees it is replaced
  return stream;
}

void UiWindows::detach_stream(const std::string& id, std::uint64_t stream) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  // A replaced stream may detach after its successor has attached; the number check keeps it from
  // marking the new one closed.
  if (it != table->slots.end() && it->second.stream == stream) it->second.stream_open = false;
}

bool UiWindows::streaming(const std::string& id) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  return it != table->slots.end() && it->second.stream_open;
}

// Taking empties the outbox, so a stream that fails to write must hand the items to put_back or
// they are lost.
std::optional<std::vector<OutboxItem>> UiWindows::take(const std::string& id, std::uint64_t stream) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  if (table->stopped || it == table->slots.end() || it->second.stream != stream) return std::nullopt;
  std::vector<OutboxItem> items(std::make_move_iterator(it->second.outbox.begin()),
                                std::make_move_iterator(it->second.outbox.end()));
  it->second.outbox.clear();
  return items;
}

void UiWindows::put_back(const std::string& id, const std::string& load, std::vector<OutboxItem> items) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  if (it == table->slots.end() || it->second.load != load) return;
  auto& outbox = it->second.outbox;
  outbox.insert(outbox.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  // The oldest events go first. With limit 3, putting back reply r1 and event e2 before events e3
  // and e4 makes four items; e2 is dropped and r1, e3, e4 stay. If only replies are left, the
  // outbox stays over the limit.
  while (outbox.size() > limit_) {
    auto event = std::ranges::find_if(outbox, [](const OutboxItem& i) { return !i.reply; });
    if (event == outbox.end()) break;
    outbox.erase(event);
  }
}

// The caller holds the table lock. With limit 2 and r1, e2 waiting, reply r3 displaces e2; a
// further event is then dropped, while a further reply is added and takes the outbox past the
// limit.
void UiWindows::push(Slot& slot, OutboxItem item) {
  if (slot.outbox.size() >= limit_) {
    auto event = std::ranges::find_if(slot.outbox, [](const OutboxItem& i) { return !i.reply; });
    if (event != slot.outbox.end()) {
      slot.outbox.erase(event);
    } else if (!item.reply) {
      return;  // only replies wait: the new event is the oldest one left to drop
    }
  }
  slot.outbox.push_back(std::move(item));
}

void UiWindows::push_reply(const std::string& id, const std::string& load, std::string data) {
  {
    auto table = table_.lock();
    auto it = table->slots.find(id);
    // Unlike a listen call, a reply does not adopt its load: it answers a page, and must not make
    // that page current.
    if (it == table->slots.end() || it->second.load != load) return;
    push(it->second, {true, std::move(data)});
  }
  notify();
}

void UiWindows::push_event(const std::string& event, const std::string& data) {
  {
    auto table = table_.lock();
    // A listening window gets its own copy even with no stream open; it waits there for the next
    // one.
    for (auto& [id, slot] : table->slots)
      if (slot.listens.contains(event)) push(slot, {false, data});
  }
  notify();
}

// Adopts the load, so a page's listen call may come before its stream attaches without losing the
// registration.
bool UiWindows::set_listening(const std::string& id, const std::string& load, const std::string& event, bool on) {
  auto table = table_.lock();
  auto it = table->slots.find(id);
  if (it == table->slots.end() || !adopt(it->second, load)) return false;
  if (on) it->second.listens.insert(event);
  else it->second.listens.erase(event);
  return true;
}

void UiWindows::stop() {
  // Nothing clears this again: from here on attach_stream and take return none.
  table_.lock()->stopped = true;
  notify();
}

std::uint64_t UiWindows::tick() {
  std::lock_guard lock(wake_mutex_);
  return ticks_;
}

bool UiWindows::wait_for_change(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(wake_mutex_);
  // If seen is 7 and a push has already made the tick 8, this returns true without sleeping. The
  // tick is shared by all windows, so a caller must look at its own outbox again.
  return wake_.wait_for(lock, timeout, [&] { return ticks_ != seen; });
}

void UiWindows::notify() {
  {
    // Counting under the mutex keeps a wake-up from falling between a waiter's check and its
    // sleep.
    std::lock_guard lock(wake_mutex_);
    ++ticks_;
  }
  wake_.notify_all();
}

}  // namespace tavlin::platform
