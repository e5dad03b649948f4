// From spawning the program (print mode, the data folder left by an earlier start, the development
// service running) to the first page's body read from its printed address, against a bare loopback
// server that prints its address and serves one page of the same size, read the same way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>

#include <httplib.h>

#include "bench/boot_address.h"
#include "testing/spawned_child.h"
#include "testing/temp_dir.h"

namespace {

using tavlin::testing::SpawnedChild;
using Clock = std::chrono::steady_clock;

std::string after_prefix(SpawnedChild& child, const std::string& prefix) {
  return tavlin::bench::after_prefix(child, prefix, std::chrono::seconds(20));
}

// Follows the boot address to the page, the cookie carried over; answers the page's body.
std::string read_page(const std::string& address) {
  const auto [origin, path] = tavlin::bench::split_address(address);
  httplib::Client client(origin);
  const auto booted = tavlin::bench::follow_boot(client, path);
  auto page = client.Get(booted.page, {{"Cookie", booted.cookie}});
  if (!page || page->status != 200) throw std::runtime_error("page refused");
  return page->body;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  tavlin::testing::TempDir temp;
  for (const char* d : {"home", "data", "state", "runtime"}) std::filesystem::create_directories(temp / d);
  ::chmod((temp / "runtime").c_str(), 0700);
  setenv("HOME", (temp / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
  setenv("TAVLIN_PLATFORM_ROOT", (temp / "state" / "platform").c_str(), 1);
  setenv("TAVLIN_UI", "print", 1);
  setenv("TAVLIN_OPENER", "/bin/true", 1);

  SpawnedChild service(TAVLIN_DEV_SERVICE, {});
  setenv("TAVLIN_WEB_BASE_URL", after_prefix(service, "dev-service: ").c_str(), 1);

  constexpr int kRuns = 20;
  std::size_t page_size = 0;
  std::vector<double> ours;
  for (int run = -1; run < kRuns; ++run) {  // run -1 leaves the data folder for the others
    const auto start = Clock::now();
    SpawnedChild program(TAVLIN_PROGRAM, {});
    page_size = read_page(after_prefix(program, "ui: setup window: ")).size();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (run >= 0) ours.push_back(took);
    program.kill(SIGKILL);
    program.wait_exit(std::chrono::seconds(5));
  }
  std::vector<double> bare;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    SpawnedChild server(TAVLIN_BARE_PAGE_SERVER, {std::to_string(page_size)});
    read_page(after_prefix(server, "bare: "));
    bare.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    server.kill(SIGKILL);
    server.wait_exit(std::chrono::seconds(5));
  }
  std::printf("start_to_first_page_vs_bare_server %.2f\n", median(ours) / median(bare));
}
