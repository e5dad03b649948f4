// ui_invoke_roundtrip_vs_http_echo: sequential calls of an inline command through the UI host (the
// POST, the hop to the loop thread, the reply read from the window's open event stream) against as
// many POSTs to a plain loopback echo server; both with keep-alive clients, in one run.
#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/bench_timing.h"
#include "bench/boot_address.h"
#include "platform/loop/app_loop.h"
#include "platform/ui/ui_setup.h"
#include "testing/asset_fixture.h"

namespace {

using namespace tavlin;
using Json = nlohmann::json;

// Times sequential calls on two loopback servers, the plain echo first and then the UI host. For
// the host, a call leaves as a POST from the main thread, is answered on the loop thread, and
// comes back through the event stream, which Stream reads on a third thread. Each call waits for
// its reply before the next is sent, so ids must come back in order. Shutting down has a fixed
// order too, since several threads are joined.
constexpr int kCalls = 2000;

// The window's event stream, read on its own thread; replies are handed over one by one.
class Stream {
 public:
  // The path and cookie are captured by copy, because the thread outlives the constructor's
  // arguments.
  Stream(int port, const std::string& path, const std::string& cookie) {
    thread_ = std::thread([this, port, path, cookie] {
      httplib::Client client("127.0.0.1", port);
      client.Get(path, {{"Cookie", cookie}}, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        // A chunk may hold part of an event or several, so text is gathered until a blank line
        // ends one. For "data: 7" and its blank line, end is 7, the message is "7", and nine
        // characters are erased. Other events are erased unread.
        buffer_.append(data, size);
        for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos; buffer_.erase(0, end + 2))
          if (buffer_.starts_with("data: ")) messages_.push_back(buffer_.substr(6, end - 6));
        ready_.notify_one();
        // Returning false would cancel the request and end the stream.
        return true;
      });
    });
  }
  // The join returns only once the event stream has ended, so the window must be closed before
  // this runs.
  ~Stream() { thread_.join(); }
  std::string next() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a message that arrived earlier is not missed,
    // even though one wake-up may stand for several.
    ready_.wait(lock, [&] { return !messages_.empty(); });
    std::string m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string buffer_;
  std::deque<std::string> messages_;
  std::thread thread_;
};

double ours() {
  testing::AssetFixture assets(std::map<std::string, std::string>{{"/page.html", "<html><head></head></html>"}});
  platform::AppHandle loop = platform::AppLoop::create();
  platform::UiHostOptions options;
  options.assets = assets.table();
  options.dispatch = platform::dispatch_on_loop(loop, [](platform::IpcCall&& call) {
    call.answer.resolve(call.args);
    return true;
  });
  auto host = *platform::UiHost::start(std::move(options));
  std::thread loop_thread([&] { loop->run({}, {}); });
  std::string id = host->open_window("popover", "page.html");
  httplib::Client client("127.0.0.1", host->port());
  // Cutting the origin off the boot address leaves the path, which is what a client already tied
  // to the host and port needs.
  const std::string cookie = bench::follow_boot(client, host->boot_address(id).substr(host->origin().size())).cookie;
  httplib::Headers headers{{"Cookie", cookie}, {"Origin", host->origin()}, {"X-Tavlin-Ipc", "1"}};
  double seconds = 0;
  {
    // The stream is opened with the same load name that the calls carry.
    Stream stream(host->port(), "/w/" + id + "/_events?load=bench", cookie);
    seconds = bench::seconds_to_run([&] {
      for (int i = 0; i < kCalls; ++i) {
        Json call{{"id", i}, {"cmd", "echo_cmd"}, {"args", {{"n", i}}}, {"load", "bench"}};
        auto res = client.Post("/w/" + id + "/_ipc", headers, call.dump(), "application/json");
        // The 202 only says that the call was accepted; its result comes through the stream. Abort
        // ends the process at once, whereas unwinding from here would reach the join in ~Stream
        // with the window still open.
        if (!res || res->status != 202) std::abort();
        if (Json::parse(stream.next())["id"] != i) std::abort();
      }
    });
    // Must come before the block ends, where ~Stream waits for the event stream to finish.
    host->close_window(id);
  }
  // run has to return before its thread can be joined, so the exit is requested first.
  loop->request_exit(0);
  loop_thread.join();
  host->stop();
  return seconds;
}

double baseline() {
  httplib::Server server;
  // Raised well above the 2,000 calls, so the server's limit on requests for one connection does
  // not come into play.
  server.set_keep_alive_max_count(100000);
  server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, "application/json");
  });
  // Binding before the thread starts makes the port known to the client.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  httplib::Client client("127.0.0.1", port);
  double seconds = bench::seconds_to_run([&] {
    for (int i = 0; i < kCalls; ++i) {
      Json call{{"id", i}, {"cmd", "echo_cmd"}, {"args", {{"n", i}}}};
      auto res = client.Post("/echo", call.dump(), "application/json");
      if (!res || Json::parse(res->body)["id"] != i) std::abort();
    }
  });
  // listen_after_bind returns only after stop, so the order of these two calls matters.
  server.stop();
  thread.join();
  return seconds;
}

}  // namespace

int main() {
  double plain = baseline();
  double host = ours();
  std::printf("ui_invoke_roundtrip_vs_http_echo %.3f\n", host / plain);
  return 0;
}
