// The UI host's windows as data: label and page, the current page load, the events it listens to,
// and the outbox of replies and events that waits for the window's event stream. A bounded outbox
// drops its oldest event when full, never a reply. A page load id seen for the first time starts a
// fresh outbox and listen set; one seen before and replaced since is stale and changes nothing.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/guarded.h"

namespace tavlin::platform {

struct UiWindow {
  std::string label;
  std::string page;
};

struct OutboxItem {
  bool reply = false;
  std::string data;  // one event-stream message, serialised
};

class UiWindows {
 public:
  explicit UiWindows(std::size_t outbox_limit) : limit_(outbox_limit) {}

  std::string add(const std::string& label, const std::string& page);
  void remove(const std::string& id);
  std::optional<UiWindow> find(const std::string& id);

  // The load becomes current (fresh when new); false for no window or a stale load.
  bool adopt_load(const std::string& id, const std::string& load);
  // The stream that may take the window's outbox from now on (an earlier one ends); none for no
  // window or a stale load.
  std::optional<std::uint64_t> attach_stream(const std::string& id, const std::string& load);
  void detach_stream(const std::string& id, std::uint64_t stream);
  bool streaming(const std::string& id);
  // What waits for this stream, possibly nothing; none when the stream must end.
  std::optional<std::vector<OutboxItem>> take(const std::string& id, std::uint64_t stream);
  // Items a stream could not write go back to the front, in their order, while their load is current.
  void put_back(const std::string& id, const std::string& load, std::vector<OutboxItem> items);

  // Dropped unless the load is still the window's current one.
  void push_reply(const std::string& id, const std::string& load, std::string data);
  void push_event(const std::string& event, const std::string& data);
  // false for no window or a stale load.
  bool set_listening(const std::string& id, const std::string& load, const std::string& event, bool on);

  // Every stream ends.
  void stop();
  // Waiting for a change: take the tick, look, then wait for the tick to move.
  std::uint64_t tick();
  // true when something changed, false when the time ran out.
  bool wait_for_change(std::uint64_t seen, std::chrono::milliseconds timeout);

 private:
  struct Slot {
    UiWindow window;
    std::string load;
    std::deque<std::string> retired;
    std::set<std::string> listens;
    std::deque<OutboxItem> outbox;
    std::uint64_t stream = 0;
    bool stream_open = false;
  };
  struct Table {
    std::map<std::string, Slot> slots;
    std::uint64_t next_id = 1;
    std::uint64_t next_stream = 1;
    bool stopped = false;
  };
  static bool adopt(Slot& slot, const std::string& load);
  void push(Slot& slot, OutboxItem item);
  void notify();

  std::size_t limit_;
  Guarded<Table> table_{"ui windows"};
  // Wake-ups for waiting streams only; the state itself lives in table_.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::uint64_t ticks_ = 0;
};

}  // namespace tavlin::platform
