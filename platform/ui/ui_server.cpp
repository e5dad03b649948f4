/*
 * Passes each accepted connection to a gate and serves it on a pool thread once the gate hands it
 * over. The accept loop runs its task inline, which admits the socket; the gate later calls serve
 * with the bytes it has read; a worker then runs one request over a stream that replays those
 * bytes before it touches the socket. A kept-alive connection is admitted again with whatever was
 * left unread. On the way down the gate stops before the pool does.
 */
#include "platform/ui/ui_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <latch>

namespace tavlin::platform {

namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;

// Any poll result counts as ready, a hang-up or error included; the recv or send that follows
// reports it. A signal starts the full timeout again.
bool wait_for(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, timeout_ms);
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

// On failure, or for an address that is not IPv4, ip and port keep what the caller put in them.
void address_of(int fd, bool remote, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const int rc = remote ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  if (rc != 0 || address.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) != nullptr) ip = text;
  port = ntohs(in.sin_port);
}

// One connection as the server reads it: first the bytes the gate read ahead, then the socket.
class GatedStream final : public httplib::Stream {
 public:
  GatedStream(int fd, std::string read_ahead) : fd_(fd), ahead_(std::move(read_ahead)) {}

  // Read-ahead bytes count as readable without a poll; otherwise a request that came whole would
  // wait for socket data that may not follow.
  bool is_readable() const override { return offset_ < ahead_.size() || wait_for(fd_, POLLIN, kReadTimeoutMs); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, kWriteTimeoutMs); }
  // One call reads from one source only, so it may return less than asked: with 10 bytes ahead, 6
  // of them used and size 8, it gives 4, and the next call goes to the socket. A timeout gives -1,
  // a closed peer 0.
  ssize_t read(char* ptr, size_t size) override {
    if (offset_ < ahead_.size()) {
      const std::size_t n = std::min(size, ahead_.size() - offset_);
      std::memcpy(ptr, ahead_.data() + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!wait_for(fd_, POLLIN, kReadTimeoutMs)) return -1;
    ssize_t n;
    do n = ::recv(fd_, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    // Without MSG_NOSIGNAL a write to a closed connection would raise SIGPIPE, which ends the
    // process by default.
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // What was read ahead beyond the request just served: the start of the next.
  std::string unread() const { return ahead_.substr(std::min(offset_, ahead_.size())); }

 private:
  int fd_;
  std::string ahead_;
  std::size_t offset_ = 0;
};

// The accept loop's queue: each accepted connection goes straight to the gate on the accept thread.
class HandOverQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// Each task holds its thread until every one has started, so each names a thread of its own.
void name_pool_threads(httplib::ThreadPool& pool, std::size_t threads) {
  // Shared, because this function returns without waiting for the tasks. The count must not exceed
  // the pool's threads, or the waiting tasks would hold them forever.
  auto started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
  for (std::size_t i = 0; i < threads; ++i)
    pool.enqueue([started] {
      pthread_setname_np(pthread_self(), "ui-server");
      started->arrive_and_wait();
    });
}

}  // namespace

GatedServer::GatedServer(GateLimits limits) {
  name_pool_threads(workers_, kServerThreads);
  // The library takes ownership of the queue returned here.
  new_task_queue = [] { return new HandOverQueue; };
  gate_ = ConnectionGate::start(
      [this](UniqueFd connection, std::string read_ahead) { serve(std::move(connection), std::move(read_ahead)); },
      limits);
}

// The gate stops first, since its callback uses this object and its pool. The pool is shut down
// here only if drain has not done so.
GatedServer::~GatedServer() {
  close_gate();
  if (!drained_) workers_.shutdown();
}

int GatedServer::bind_loopback() {
  const int port = bind_to_any_port("127.0.0.1");
  // Listening again on the bound socket only raises its backlog.
  if (port > 0 && ::listen(svr_sock_, SOMAXCONN) != 0) return 0;
  return port;
}

void GatedServer::close_gate() { gate_->stop(); }

void GatedServer::drain() {
  close_gate();
  if (!std::exchange(drained_, true)) workers_.shutdown();
}

// Takes over the descriptor, and with it the closing. True says only that the socket was handed
// on, not that a request succeeded.
bool GatedServer::process_and_close_socket(socket_t sock) {
  gate_->admit(UniqueFd(sock));
  return true;
}

void GatedServer::serve(UniqueFd connection, std::string read_ahead) {
  // std::function needs a copyable callable, so the connection is held by shared pointer. It also
  // keeps the descriptor open while the stream borrows its number.
  auto held = std::make_shared<std::pair<UniqueFd, std::string>>(std::move(connection), std::move(read_ahead));
  workers_.enqueue([this, held] {
    GatedStream stream(held->first.get(), std::move(held->second));
    bool closed = false;
    if (process_request(stream, false, closed, nullptr) && !closed) {
      // If 350 bytes were read ahead and the request took 300, the other 50 go back with the
      // connection; dropping them would lose the start of the next request.
      gate_->admit(std::move(held->first), stream.unread(), true);
      return;
    }
    ::shutdown(held->first.get(), SHUT_RDWR);
  });
}

}  // namespace tavlin::platform
