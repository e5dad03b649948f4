#include "platform/system/thread_start.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>

#include "base/guarded.h"
#include "platform/system/process_exit.h"

namespace tavlin::platform {

namespace {

// The kernel keeps 15 bytes of a thread's name and a NUL.
constexpr std::size_t kNameLimit = 15;

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
  run_guarded(start->body);
  return nullptr;
}

std::string system_reason(int error) { return std::strerror(error); }

}  // namespace

void run_guarded(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const PoisonedLock& poisoned) {
    fatal(poisoned.what());
  } catch (const std::exception& e) {
    fatal(std::string("fatal: a thread ended with an error: ") + e.what());
  } catch (...) {
    fatal("fatal: a thread ended with an unknown error");
  }
}

std::expected<void, std::string> start_thread(const ThreadOptions& options, std::function<void()> body) {
  if (options.name.size() > kNameLimit) return std::unexpected("thread name longer than 15 bytes: " + options.name);
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_reason(rc));
  struct AttrOwner {
    pthread_attr_t* attr;
    ~AttrOwner() { pthread_attr_destroy(attr); }
  } owner{&attr};
  if (int rc = pthread_attr_setstacksize(&attr, options.stack_bytes); rc != 0) return std::unexpected(system_reason(rc));
  if (int rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED); rc != 0)
    return std::unexpected(system_reason(rc));
  auto start = std::make_unique<Start>(Start{options.name, std::move(body)});
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, thread_main, start.get()); rc != 0)
    return std::unexpected(system_reason(rc));
  start.release();  // the thread owns it now
  return {};
}

void start_thread_or_die(const ThreadOptions& options, std::function<void()> body) {
  auto started = start_thread(options, std::move(body));
  if (!started) fatal("fatal: unable to start a thread: " + started.error());
}

}  // namespace tavlin::platform
