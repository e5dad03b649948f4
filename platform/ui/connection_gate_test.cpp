/*
 * Checks the gate over local socket pairs: the test keeps one end and admits the other, then sees
 * either the callback receive the bytes or its own end read as closed. The callback runs on the
 * gate's thread, so results pass through a mutex and a condition variable.
 */
#include "platform/ui/connection_gate.h"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;

std::pair<UniqueFd, UniqueFd> connection() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

void send_text(const UniqueFd& ours, std::string_view text) {
  ASSERT_EQ(::send(ours.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
}

// Whether the gate closed its end: waits (a generous bound, never a timing rule) for the end.
bool closed_by_gate(const UniqueFd& ours) {
  pollfd p{ours.get(), POLLIN, 0};
  if (::poll(&p, 1, 10'000) != 1) return false;
  char byte;
  // Zero means end of stream; a byte or an error gives false, as does a poll that times out.
  return ::recv(ours.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

class GateTest : public ::testing::Test {
 protected:
  // The callback uses this fixture's members. Each test's gate is a local, so its thread has ended
  // before they are destroyed.
  std::shared_ptr<ConnectionGate> start(GateLimits limits) {
    return ConnectionGate::start(
        [this](UniqueFd fd, std::string bytes) {
          std::lock_guard lock(mutex_);
          ready_.emplace_back(std::move(fd), std::move(bytes));
          changed_.notify_all();
        },
        limits);
  }
  std::vector<std::string> wait_ready(std::size_t count) {
    std::unique_lock lock(mutex_);
    // On a timeout the heads received so far are returned, so the caller's comparison fails
    // instead of hanging.
    changed_.wait_for(lock, 10s, [&] { return ready_.size() >= count; });
    std::vector<std::string> heads;
    for (const auto& [fd, bytes] : ready_) heads.push_back(bytes);
    return heads;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<UniqueFd, std::string>> ready_;
};

TEST_F(GateTest, AWholeHeadGoesOnWithEverythingReadAndASlowOneIsClosedAtItsDeadline) {
  auto gate = start({.head_deadline = 300ms, .idle_deadline = 300ms});
  auto [slow, slow_gate] = connection();
  auto [quick, quick_gate] = connection();
  gate->admit(std::move(slow_gate));
  gate->admit(std::move(quick_gate));
  send_text(slow, "GET / HT");
  send_text(quick, "GET / HTTP/1.1\r\n\r\nGET /next");
  EXPECT_EQ(wait_ready(1), std::vector<std::string>{"GET / HTTP/1.1\r\n\r\nGET /next"});
  EXPECT_TRUE(closed_by_gate(slow));
  // A kept-alive connection whose next head came with the last is handed on at once; one that
  // idles is closed.
  auto [kept, kept_gate] = connection();
  // This head is whole on admission, so nothing needs to be sent on kept.
  gate->admit(std::move(kept_gate), "GET /again HTTP/1.1\r\n\r\n", true);
  EXPECT_EQ(wait_ready(2).back(), "GET /again HTTP/1.1\r\n\r\n");
  auto [idle, idle_gate] = connection();
  gate->admit(std::move(idle_gate), {}, true);
  EXPECT_TRUE(closed_by_gate(idle));
}

TEST_F(GateTest, PastTheCapTheConnectionWaitingLongestIsDroppedAndAHugeHeadToo) {
  // The 60 s deadline outlasts the 10 s wait of closed_by_gate, so a close seen here comes from
  // the cap of 2 or the size limit of 16.
  auto gate = start({.head_deadline = 60s, .waiting_limit = 2, .head_limit = 16});
  auto [first, first_gate] = connection();
  auto [second, second_gate] = connection();
  auto [third, third_gate] = connection();
  gate->admit(std::move(first_gate));
  gate->admit(std::move(second_gate));
  gate->admit(std::move(third_gate));
  EXPECT_TRUE(closed_by_gate(first));
  send_text(third, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(wait_ready(1).size(), 1u);
  // 26 bytes without a blank line exceed the limit of 16.
  send_text(second, "GET /a-long-long-long-path");
  EXPECT_TRUE(closed_by_gate(second));
}

TEST_F(GateTest, AStoppedGateClosesWhatWaitsAndWhatComesLater) {
  auto gate = start({});
  auto [waiting, waiting_gate] = connection();
  gate->admit(std::move(waiting_gate));
  // Returns after the thread has ended, so the later admission meets a stopped gate.
  gate->stop();
  EXPECT_TRUE(closed_by_gate(waiting));
  auto [later, later_gate] = connection();
  gate->admit(std::move(later_gate));
  EXPECT_TRUE(closed_by_gate(later));
}

}  // namespace
}  // namespace tavlin::platform
