#include "platform/system/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>

#include "base/unique_fd.h"
#include "platform/system/thread_start.h"

extern char** environ;

namespace tavlin::platform {

namespace {

std::string errno_text(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, std::string> make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno_text("cannot make a pipe", errno));
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::vector<char*> argv_of(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::string& program_text) {
  program_text = program.string();
  std::vector<char*> argv{program_text.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

std::expected<pid_t, std::string> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        FileActions& files, const posix_spawnattr_t* attributes = nullptr,
                                        char* const* env = environ) {
  if (!program.is_absolute()) return std::unexpected("not an absolute program path: " + program.string());
  std::string program_text;
  auto argv = argv_of(program, args, program_text);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program_text.c_str(), &files.actions, attributes, argv.data(), env);
  if (rc != 0) return std::unexpected(errno_text("cannot start " + program_text, rc));
  return pid;
}

ChildResult wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ChildResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Writes the input and reads the output together, so neither side can fill its pipe and stall.
void exchange(UniqueFd& in, std::string_view input, UniqueFd& out, std::string& output) {
  std::size_t written = 0;
  if (in.valid() && input.empty()) in.reset();
  while (in.valid() || out.valid()) {
    pollfd fds[2] = {{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (in.valid() && fds[0].revents) {
      ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EINTR && errno != EAGAIN) in.reset();
      if (written == input.size()) in.reset();
    }
    if (out.valid() && fds[1].revents) {
      char buffer[4096];
      ssize_t n = ::read(out.get(), buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) out.reset();
    }
  }
}

bool child_ended(pid_t pid, ChildResult& result) {
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done != pid) return false;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return true;
}

// Appends what the pipe has now, keeping at most `keep` bytes; false once it is closed.
bool drain(UniqueFd& fd, std::string& kept, std::size_t keep) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      kept.append(buffer, std::min(static_cast<std::size_t>(n), keep - std::min(keep, kept.size())));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    fd.reset();
    return false;
  }
}

// A child that ends before reading its input must not kill us with SIGPIPE: the signal is blocked on
// this thread while writing and any pending one is taken before the mask comes back.
struct SigpipeBlock {
  sigset_t old;
  SigpipeBlock() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  }
  ~SigpipeBlock() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
};

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    std::filesystem::path dir(std::string(dirs.substr(0, colon)));
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    if (!dir.is_absolute()) continue;  // a relative PATH entry would depend on the current folder
    auto candidate = dir / std::string(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> program_from(std::string_view env_name, std::string_view name) {
  if (const char* set = std::getenv(std::string(env_name).c_str()); set && *set) {
    std::filesystem::path program(set);
    if (!program.is_absolute()) return std::unexpected(std::string(env_name) + " must be an absolute path");
    return program;
  }
  if (auto found = find_program(name)) return *found;
  return std::unexpected(std::string(name) + " is not installed");
}

std::expected<std::optional<ChildResult>, std::string> spawn_detached_within(const std::filesystem::path& program,
                                                                             const std::vector<std::string>& args,
                                                                             std::chrono::milliseconds grace) {
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  auto pid = spawn(program, args, files);
  if (!pid) return std::unexpected(pid.error());
  auto ended = std::make_shared<std::promise<ChildResult>>();
  std::future<ChildResult> result = ended->get_future();
  start_thread_or_die({"child-wait"}, [child = *pid, ended] { ended->set_value(wait_child(child)); });
  if (grace.count() <= 0 || result.wait_for(grace) != std::future_status::ready) return std::nullopt;
  return result.get();
}

std::expected<void, std::string> spawn_detached(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  auto started = spawn_detached_within(program, args, std::chrono::milliseconds(0));
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<PipedChild, std::string> spawn_with_pipes(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args, bool keep_stderr) {
  auto to = make_pipe();
  if (!to) return std::unexpected(to.error());
  auto from = make_pipe();
  if (!from) return std::unexpected(from.error());
  // Moved above 4 first, so that dup2 onto 3 and 4 can never clobber one of them or leave one
  // close-on-exec by landing on itself.
  UniqueFd child_in(fcntl(to->read.get(), F_DUPFD_CLOEXEC, 10));
  UniqueFd child_out(fcntl(from->write.get(), F_DUPFD_CLOEXEC, 10));
  if (!child_in.valid() || !child_out.valid()) return std::unexpected(errno_text("cannot move a pipe", errno));
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  if (!keep_stderr) posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, child_in.get(), 3);
  posix_spawn_file_actions_adddup2(&files.actions, child_out.get(), 4);
  auto pid = spawn(program, args, files);
  if (!pid) return std::unexpected(pid.error());
  return PipedChild{*pid, to->write.release(), from->read.release()};
}

ChildResult wait_for_child(pid_t pid) { return wait_child(pid); }

std::expected<LimitedRun, std::string> run_with_limits(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args, const RunLimits& limits) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, out->write.get(), 1);
  posix_spawn_file_actions_adddup2(&files.actions, err->write.get(), 2);
  auto pid = spawn(program, args, files);
  if (!pid) return std::unexpected(pid.error());
  out->write.reset();
  err->write.reset();
  fcntl(out->read.get(), F_SETFL, O_NONBLOCK);
  fcntl(err->read.get(), F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  LimitedRun run;
  ChildResult ended;
  bool exited = false;
  while (!exited) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(*pid, SIGKILL);
      wait_child(*pid);
      run.timed_out = true;
      return run;
    }
    pollfd fds[2] = {{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}};
    // Short waits, so a child that ended while a grandchild keeps the pipes open is seen at once.
    poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100)));
    exited = child_ended(*pid, ended);
    if (out->read.valid()) drain(out->read, run.out, limits.keep_bytes);
    if (err->read.valid()) drain(err->read, run.err, limits.keep_bytes);
  }
  run.exit_code = ended.signal != 0 ? -1 : ended.exit_code;
  return run;
}

std::expected<void, std::string> spawn_session_detached(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::vector<std::string>& extra_env) {
  auto replaced = [&](std::string_view entry) {
    return std::ranges::any_of(extra_env, [&](const std::string& extra) {
      auto name = extra.substr(0, extra.find('=') + 1);
      return entry.starts_with(name);
    });
  };
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) env.push_back(*entry);
  }
  for (const auto& entry : extra_env) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  SpawnAttributes attributes;
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSID);
  auto pid = spawn(program, args, files, &attributes.attributes, env.data());
  if (!pid) return std::unexpected(pid.error());
  const pid_t child = *pid;
  start_thread_or_die({"child-wait"}, [child] { wait_child(child); });
  return {};
}

std::expected<ChildResult, std::string> run_program(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args, const SpawnOptions& options) {
  auto in = make_pipe();
  if (!in) return std::unexpected(in.error());
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  FileActions files;
  if (options.input) {
    posix_spawn_file_actions_adddup2(&files.actions, in->read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.capture_output) posix_spawn_file_actions_adddup2(&files.actions, out->write.get(), 1);
  auto pid = spawn(program, args, files);
  if (!pid) return std::unexpected(pid.error());
  in->read.reset();
  out->write.reset();
  if (!options.input) in->write.reset();
  if (!options.capture_output) out->read.reset();
  std::string output;
  {
    SigpipeBlock block;
    exchange(in->write, options.input ? std::string_view(*options.input) : std::string_view{}, out->read, output);
  }
  auto result = wait_child(*pid);
  result.output = std::move(output);
  return result;
}

}  // namespace tavlin::platform
