// The one way the program starts a thread: detached, with a chosen stack reserve, and named (at most 15
// bytes, the kernel's limit) when it has a name. The body runs inside run_guarded, so a poisoned lock
// or any exception escaping it ends the process with the fatal exit code.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace tavlin::platform {

inline constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;
// The context builder's stack: the generated application context is large.
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ThreadOptions {
  std::string name;  // empty: unnamed
  std::size_t stack_bytes = kThreadStackBytes;
};

// Starts a detached thread running body. The error text is the system's reason; a name longer than
// 15 bytes is refused before anything starts.
std::expected<void, std::string> start_thread(const ThreadOptions& options, std::function<void()> body);
// As start_thread; a failure to start is fatal.
void start_thread_or_die(const ThreadOptions& options, std::function<void()> body);

// Runs body; a PoisonedLock or any other exception leaving it ends the process with the fatal code.
void run_guarded(const std::function<void()>& body) noexcept;

}  // namespace tavlin::platform
