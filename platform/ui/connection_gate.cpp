/*
 * Holds connections on one thread until the blank line that ends an HTTP head has arrived, then
 * passes them on with the bytes read. admit queues a connection under the mutex and signals an
 * eventfd; the thread moves the queue into a list of its own, polls that list and reads from what
 * is ready. The state is shared with the thread, and stop returns once the thread has left its
 * loop.
 */
#include "platform/ui/connection_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <mutex>
#include <vector>

#include "platform/system/thread_start.h"

namespace tavlin::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The deadline is set on admission and is not moved by arriving bytes. Lists of these stay in
// order of admission.
struct Waiting {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string bytes;
};

// Minus one waits for a signal alone. Rounding up keeps 0.4 ms from becoming 0, which would make
// the loop spin until the deadline; the cap only causes an earlier look at the list.
int poll_wait_ms(const std::vector<Waiting>& waiting) {
  if (waiting.empty()) return -1;
  auto nearest = waiting.front().deadline;
  for (const auto& w : waiting) nearest = std::min(nearest, w.deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

enum class ReadStep { More, Whole, Drop };

ReadStep read_head(Waiting& w, std::size_t head_limit) {
  char buffer[8192];
  const ssize_t got = ::recv(w.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? ReadStep::More : ReadStep::Drop;
  if (got == 0) return ReadStep::Drop;
  w.bytes.append(buffer, static_cast<std::size_t>(got));
  // The end is looked for before the size is judged: with a limit of 16, the 18 bytes of a bare
  // "GET / HTTP/1.1" head with its blank line pass, while 17 bytes without an end are dropped.
  if (w.bytes.find(kHeadEnd) != std::string::npos) return ReadStep::Whole;
  return w.bytes.size() > head_limit ? ReadStep::Drop : ReadStep::More;
}

}  // namespace

struct ConnectionGate::State {
  State(Ready r, GateLimits l) : ready(std::move(r)), limits(l), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  Ready ready;
  GateLimits limits;
  UniqueFd wake;
  std::mutex mutex;
  std::vector<Waiting> arriving;  // under mutex
  bool stopped = false;           // under mutex
  std::promise<void> ended;

  void signal() const {
    const std::uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  }

  // Takes in the arrivals; a connection whose head already came is handed on at once.
  bool take_arrivals(std::vector<Waiting>& waiting) {
    // The wake is cleared before the list is taken: an arrival after this read signals again, so
    // none can sit in the list while the poll waits.
    std::uint64_t count = 0;
    (void)!::read(wake.get(), &count, sizeof count);
    std::vector<Waiting> arrived;
    {
      std::lock_guard lock(mutex);
      if (stopped) return false;
      // Taken by swap so that ready runs without the mutex, and a callback can admit a connection
      // again without a deadlock.
      arrived.swap(arriving);
    }
    for (auto& w : arrived) {
      if (w.bytes.find(kHeadEnd) != std::string::npos) {
        ready(std::move(w.fd), std::move(w.bytes));
        continue;
      }
      // The one waiting longest makes room: a flood of strangers cannot keep a newcomer out.
      if (waiting.size() >= limits.waiting_limit) waiting.erase(waiting.begin());
      waiting.push_back(std::move(w));
    }
    return true;
  }

  void run() {
    std::vector<Waiting> waiting;
    while (take_arrivals(waiting)) {
      std::vector<pollfd> polled{{wake.get(), POLLIN, 0}};
      for (const auto& w : waiting) polled.push_back({w.fd.get(), POLLIN, 0});
      if (::poll(polled.data(), polled.size(), poll_wait_ms(waiting)) < 0 && errno != EINTR) continue;
      const auto now = Clock::now();
      std::vector<Waiting> still;
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        const ReadStep step = polled[i + 1].revents != 0 ? read_head(waiting[i], limits.head_limit) : ReadStep::More;
        // A head completed in this round goes on even if its deadline has just passed. What is
        // neither handed on nor kept is closed when the list is replaced.
        if (step == ReadStep::Whole) ready(std::move(waiting[i].fd), std::move(waiting[i].bytes));
        else if (step == ReadStep::More && waiting[i].deadline > now) still.push_back(std::move(waiting[i]));
      }
      waiting = std::move(still);
    }
  }
};

std::shared_ptr<ConnectionGate> ConnectionGate::start(Ready ready, GateLimits limits) {
  auto state = std::make_shared<State>(std::move(ready), limits);
  std::shared_ptr<ConnectionGate> gate(new ConnectionGate(state));
  gate->ended_ = state->ended.get_future().share();
  start_thread_or_die({"ui-gate"}, [state] {
    state->run();
    // Comes after run has returned and destroyed its list, so a caller of stop finds the waiting
    // connections closed.
    state->ended.set_value();
  });
  return gate;
}

ConnectionGate::~ConnectionGate() { stop(); }

void ConnectionGate::admit(UniqueFd connection, std::string read_ahead, bool kept_alive) {
  const auto wait = kept_alive ? state_->limits.idle_deadline : state_->limits.head_deadline;
  {
    std::lock_guard lock(state_->mutex);
    // The connection is closed as the parameter goes out of scope.
    if (state_->stopped) return;
    state_->arriving.push_back({std::move(connection), Clock::now() + wait, std::move(read_ahead)});
  }
  state_->signal();
}

void ConnectionGate::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->arriving.clear();
  }
  state_->signal();
  // Once this returns, nothing is handed on any more.
  ended_.wait();
}

}  // namespace tavlin::platform
