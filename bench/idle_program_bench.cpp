// The program idle: started signed in against the development service, a watched folder of 20,000
// small files recorded and sent, then left alone for a minute. Prints the share of one core it used
// over that minute, its resident memory at the end and its thread count.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/sqlite.h"
#include "bench/boot_address.h"
#include "core/app_identity.h"
#include "testing/spawned_child.h"
#include "testing/temp_dir.h"

namespace {

using tavlin::testing::SpawnedChild;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int kFiles = 20'000;
constexpr auto kIdle = std::chrono::seconds(60);

std::string after_prefix(SpawnedChild& child, const std::string& prefix) {
  return tavlin::bench::after_prefix(child, prefix, std::chrono::seconds(30));
}

template <class Check>
void wait_until(Check check, std::chrono::seconds limit, const char* what) {
  const auto end = Clock::now() + limit;
  while (!check()) {
    if (Clock::now() > end) throw std::runtime_error(std::string("timed out waiting: ") + what);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// A POSIX time zone whose wall clock reads `seconds` after local midnight now.
std::string zone_where_it_is(long seconds) {
  const long west = ((static_cast<long>(std::time(nullptr)) - seconds) % 86400 + 86400) % 86400;
  char zone[32];
  std::snprintf(zone, sizeof zone, "<BENCH>+%02ld:%02ld:%02ld", west / 3600, west / 60 % 60, west % 60);
  return zone;
}

// One window of the program as its page drives it: booted for the cookie, its event stream read for
// the replies, calls posted as the page's host script posts them.
class Window {
 public:
  explicit Window(const std::string& boot_address) {
    const auto [origin, path] = tavlin::bench::split_address(boot_address);
    origin_ = origin;
    httplib::Client boot_client(origin_);
    auto booted = tavlin::bench::follow_boot(boot_client, path);
    cookie_ = std::move(booted.cookie);
    base_ = booted.page.substr(0, booted.page.rfind('/') + 1);
    stream_client_ = std::make_unique<httplib::Client>(origin_);
    reader_ = std::thread([this] { read_events(); });
  }
  // Closes the window; the program may close it before it answers, so no answer is awaited.
  ~Window() {
    try {
      post("close_this_window", Json::object());
    } catch (const std::exception&) {
      // Already gone.
    }
    stream_client_->stop();
    reader_.join();
  }

  // The call's answer; throws when the program refuses it.
  Json invoke(const std::string& command, const Json& args = Json::object()) {
    const int id = post(command, args);
    std::unique_lock lock(mutex_);
    for (;;) {
      for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if ((*it)["id"] != id) continue;
        Json reply = std::move(*it);
        replies_.erase(it);
        if (!reply["ok"].get<bool>()) throw std::runtime_error(command + ": " + reply["value"].dump());
        return reply["value"];
      }
      if (!arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return !replies_.empty(); }))
        throw std::runtime_error(command + ": no reply");
    }
  }

 private:
  static constexpr const char* kLoad = "idle-bench";

  // Posts the call as the page's script does; the answer comes on the event stream.
  int post(const std::string& command, const Json& args) {
    const int id = next_id_++;
    httplib::Client client(origin_);
    const Json body = {{"id", id}, {"cmd", command}, {"args", args}, {"load", kLoad}};
    auto posted = client.Post(base_ + "_ipc", headers(), body.dump(), "application/json");
    if (!posted || posted->status != 202) throw std::runtime_error(command + ": the call was not taken");
    return id;
  }

  httplib::Headers headers() const {
    return {{"Cookie", cookie_}, {"Origin", origin_}, {"X-Tavlin-Ipc", "1"}};
  }

  void read_events() {
    std::string pending;
    stream_client_->set_read_timeout(std::chrono::hours(1));
    stream_client_->Get(base_ + "_events?load=" + kLoad, headers(), [&](const char* data, std::size_t size) {
      pending.append(data, size);
      for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos; pending.erase(0, end + 2)) {
        const std::string event = pending.substr(0, end);
        if (!event.starts_with("data: ")) continue;
        Json message = Json::parse(event.substr(6), nullptr, false);
        if (message.is_discarded() || message["kind"] != "reply") continue;
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(message));
        arrived_.notify_all();
      }
      return true;
    });
  }

  std::string origin_, cookie_, base_;
  std::unique_ptr<httplib::Client> stream_client_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Json> replies_;
  int next_id_ = 1;
};

// The sign-in as a browser completes it: the service's sign-in address, then its answer followed
// back to the program.
void complete_sign_in(const std::string& address) {
  const auto sign_in = tavlin::bench::split_address(address);
  httplib::Client service(sign_in.origin);
  auto back = service.Get(sign_in.path);
  if (!back || back->status < 300 || back->status >= 400) throw std::runtime_error("the sign-in page refused");
  const auto to = tavlin::bench::split_address(back->get_header_value("Location"));
  httplib::Client program(to.origin);
  auto done = program.Get(to.path);
  if (!done || done->status != 200) throw std::runtime_error("the program refused the sign-in's return");
}

std::int64_t count_versions(const fs::path& index, const char* where) {
  auto db = tavlin::Connection::open(index);
  if (!db) return 0;
  auto n = db->query_int64(std::string("SELECT count(*) FROM versions WHERE ") + where);
  return n && *n ? **n : 0;
}

std::string status_field(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return line.substr(field.size() + 1);
  return {};
}

// User plus system time of the process, in clock ticks.
long long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) rest >> field;  // state .. cmajflt
  long long utime = 0, stime = 0;
  rest >> utime >> stime;
  return utime + stime;
}


void run(const tavlin::testing::TempDir& temp) {
  const fs::path home = temp / "home";
  for (const char* d : {".local/share", ".local/state", ".config", ".cache"}) fs::create_directories(home / d);
  fs::create_directories(temp / "runtime");
  ::chmod((temp / "runtime").c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
  setenv("TAVLIN_PLATFORM_ROOT", (home / ".local/state/tavlin-platform").c_str(), 1);
  setenv("TAVLIN_UI", "print", 1);
  setenv("TAVLIN_OPENER", "/bin/true", 1);

  const fs::path watched = home / "Watched";
  for (int i = 0; i < kFiles; ++i)
    tavlin::testing::write_file(watched / std::to_string(i / 1000) / ("note-" + std::to_string(i) + ".txt"),
                                "note " + std::to_string(i) + "\n");

  SpawnedChild service(TAVLIN_DEV_SERVICE, {});
  const std::string service_url = after_prefix(service, "dev-service: ");
  setenv("TAVLIN_WEB_BASE_URL", service_url.c_str(), 1);
  // Watched files wait for the last minute of the local day: the program starts as it begins.
  setenv("TZ", zone_where_it_is(23 * 3600 + 59 * 60).c_str(), 1);
  SpawnedChild program(TAVLIN_PROGRAM, {});
  const fs::path index = home / ".local/share" / tavlin::kAppIdentifier / "local-index.sqlite3";
  {
    Window setup(after_prefix(program, "ui: setup window: "));
    complete_sign_in(setup.invoke("start_sign_in", {{"connectBaseUrl", setup.invoke("connect_base_url")}}));
    setup.invoke("setup_finish", {{"folder", (home / "Tavlin").string()}, {"startWithWindows", false},
                                  {"explorerMarks", true}});
    setup.invoke("popover_action", {{"id", "preferences"}});
    Window prefs(after_prefix(program, "ui: prefs window: "));
    prefs.invoke("watched_folder_add", {{"folder", watched.string()}});
  }
  std::fprintf(stderr, "idle_program_bench: signed in, %d files in a watched folder\n", kFiles);
  wait_until([&] { return count_versions(index, "status = 'proven'") >= kFiles; }, std::chrono::minutes(10),
             "every file is recorded and proven");

  // The last answers are written and told to the shell after the count is reached: the quiet minute
  // starts once a few seconds pass with the program near still.
  wait_until([&] {
    const long long start = cpu_ticks(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return cpu_ticks(program.pid()) - start <= sysconf(_SC_CLK_TCK) / 4;
  }, std::chrono::minutes(5), "the program settles");

  const long long before = cpu_ticks(program.pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(kIdle);
  const long long used = cpu_ticks(program.pid()) - before;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("idle_cpu_percent_20k %.2f\n", 100.0 * static_cast<double>(used) / sysconf(_SC_CLK_TCK) / seconds);
  std::printf("idle_rss_mb_20k %.1f\n", std::strtod(status_field(program.pid(), "VmRSS").c_str(), nullptr) / 1024);
  std::printf("idle_threads %d\n", std::atoi(status_field(program.pid(), "Threads").c_str()));
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;  // outlives the program, so a failure is told before the files go
  try {
    run(temp);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "idle_program_bench: %s\n", e.what());
    return 1;
  }
}
