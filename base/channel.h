// An unbounded queue between threads: any number of senders, one receiver. The receiver sees the
// channel closed once every sender is gone and the queue is empty; a sender sees a send fail once
// the receiver is gone, and the message is dropped with it.
//
//   auto [tx, rx] = channel<int>("commands");
//   tx.send(1);
//   auto got = rx.receive_until(std::chrono::steady_clock::now() + 2s);  // a value, Timeout or Closed
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/guarded.h"

namespace tavlin {

namespace channel_detail {
template <class T>
struct Queue {
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
template <class T>
using Shared = std::shared_ptr<Guarded<Queue<T>>>;
}  // namespace channel_detail

struct ChannelTimeout {};
struct ChannelClosed {};

template <class T>
class Sender {
 public:
  explicit Sender(channel_detail::Shared<T> shared) : shared_(std::move(shared)) { ++shared_->lock()->senders; }
  Sender(const Sender& other) : Sender(other.shared_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() {
    if (!shared_) return;
    if (--shared_->lock()->senders == 0) shared_->notify_all();
  }

  // False when the receiver is gone; the value is dropped then.
  bool send(T value) {
    {
      auto queue = shared_->lock();
      if (!queue->receiver_alive) return false;
      queue->items.push_back(std::move(value));
    }
    shared_->notify_one();
    return true;
  }

 private:
  channel_detail::Shared<T> shared_;
};

template <class T>
class Receiver {
 public:
  using Received = std::variant<T, ChannelTimeout, ChannelClosed>;

  explicit Receiver(channel_detail::Shared<T> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      auto queue = shared_->lock();
      queue->receiver_alive = false;
      dropped.swap(queue->items);
    }
  }

  template <class Clock, class Duration>
  Received receive_until(std::chrono::time_point<Clock, Duration> deadline) {
    std::optional<T> taken;
    {
      auto queue = shared_->lock();
      const bool ready =
          queue.wait_until(deadline, [](const channel_detail::Queue<T>& q) { return !q.items.empty() || q.senders == 0; });
      if (!queue->items.empty()) {
        taken.emplace(std::move(queue->items.front()));
        queue->items.pop_front();
      } else if (ready) {
        return ChannelClosed{};
      }
    }
    if (taken) return std::move(*taken);
    return ChannelTimeout{};
  }

 private:
  channel_detail::Shared<T> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::string name) {
  auto shared = std::make_shared<Guarded<channel_detail::Queue<T>>>(std::move(name));
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace tavlin
