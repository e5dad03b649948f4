/*
 * Exercises the channel's order, its two empty outcomes and what happens to values once either end
 * is gone.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ValuesComeInOrderThenTimeoutThenClosedWhenTheSendersGo) {
  auto [sender, receiver] = channel<int>("numbers");
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(sender.send(2));
  // The deadline has passed by the time it is checked, yet a queued value still wins over a
  // timeout.
  EXPECT_EQ(std::get<int>(receiver.receive_until(std::chrono::steady_clock::now())), 1);
  EXPECT_EQ(std::get<int>(receiver.receive_until(std::chrono::steady_clock::now())), 2);
  // The queue is empty but a sender lives, so this is a timeout and not a close.
  EXPECT_TRUE(std::holds_alternative<ChannelTimeout>(receiver.receive_until(std::chrono::steady_clock::now())));

  std::thread last_sender([moved = std::move(sender)]() mutable {
    (void)moved.send(3);
    // Destroying the moved-to sender brings the count to zero and wakes the receiver; the emptied
    // ones count for nothing.
    auto gone = std::move(moved);
  });
  // The hour is only an upper bound, as a send or a close ends the wait early.
  EXPECT_EQ(std::get<int>(receiver.receive_until(std::chrono::steady_clock::now() + 1h)), 3);
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_until(std::chrono::steady_clock::now() + 1h)));
  last_sender.join();
}

TEST(Channel, ASendAfterTheReceiverWentFailsAndDropsTheValue) {
  auto pair = channel<std::shared_ptr<int>>("held");
  auto sender = std::move(pair.first);
  auto kept = std::make_shared<int>(7);
  EXPECT_TRUE(sender.send(kept));
  { auto gone = std::move(pair.second); }
  EXPECT_EQ(kept.use_count(), 1) << "the queued value went with the receiver";
  EXPECT_FALSE(sender.send(kept));
  EXPECT_EQ(kept.use_count(), 1);
}

}  // namespace
}  // namespace tavlin
