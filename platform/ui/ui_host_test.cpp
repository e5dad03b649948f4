/*
 * Runs a real UiHost on a loopback port and checks it from outside with HTTP requests. The fixture
 * starts the host, opens one window and trades its boot address for the cookie that later requests
 * carry. Calls go out as POSTs that are answered with 202 at once, while their results and the
 * events arrive on a separate stream, read by a StreamReader on its own thread. A test that opens
 * a stream has to close the window before the reader is destroyed, since that destructor waits for
 * the stream to end. The two tests at the end use UiWindows and the policy directly, without a
 * server.
 */
#include "platform/ui/ui_host.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "base/guarded.h"
#include "base/unique_fd.h"
#include "platform/ui/ui_server.h"
#include "platform/ui/ui_windows.h"
#include "testing/asset_fixture.h"

namespace tavlin::platform {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The upper-case HEAD with an attribute is deliberate input: the host has to find the tag whatever
// its case and attributes to put its script behind it.
const char kPage[] = "<!doctype html><html><HEAD lang=en><title>t</title></HEAD><body>x</body></html>";

WindowPolicy test_policy() {
  return {{{std::string(kListenOperation), {"popover"}}, {std::string(kUnlistenOperation), {"popover"}},
           {std::string(kOpenUrlOperation), {"popover"}}},
          {"https://*"},
          {}};
}

// Reads one window's event stream on its own thread and keeps every "data:" message.
class StreamReader {
 public:
  // The thread starts in the constructor's body, when the mutex, buffer and list already exist. It
  // takes path and headers by move because the parameters are gone once the constructor returns.
  StreamReader(int port, std::string path, httplib::Headers headers) {
    thread_ = std::thread([this, port, path = std::move(path), headers = std::move(headers)] {
      httplib::Client client("127.0.0.1", port);
      // Twice kStreamPing, so a stream with nothing to say between two pings is not given up.
      client.set_read_timeout(30, 0);
      client.Get(path, headers, [this](const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        buffer_.append(data, size);
        // A chunk may hold part of a message or several, so only text up to a blank line is taken
        // and the rest stays for the next chunk. With "data: {}\n\nda", end is 8, substr(6, 2)
        // gives "{}" and "da" remains. Blocks without the "data: " prefix are removed without
        // being kept.
        for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos; buffer_.erase(0, end + 2))
          if (buffer_.starts_with("data: ")) messages_.push_back(Json::parse(buffer_.substr(6, end - 6)));
        changed_.notify_all();
        // Returning false would make httplib cancel the request and end the stream.
        return true;
      });
    });
  }
  // Get returns only when the stream ends or fails, so this blocks for as long as the host keeps
  // the stream open.
  ~StreamReader() { thread_.join(); }
  // Waits (a generous bound, never a timing rule) until `count` messages came.
  std::vector<Json> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so messages that came earlier count too. On a
    // timeout the shorter list is returned, which is why callers check the size before they index
    // it.
    changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  // Guards buffer_ and messages_, which the reader thread fills while the test thread waits and
  // copies.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string buffer_;
  std::vector<Json> messages_;
  std::thread thread_;
};

class UiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiHostOptions options;
    options.assets = assets_.table();
    options.policy = test_policy();
    // Host time comes from now_, so a test can let a boot address expire by moving the value
    // instead of waiting.
    options.now = [this] { return now_.load(); };
    // Small enough for a test to exceed with a handful of calls.
    options.outbox_limit = 4;
    // Gives a test all three outcomes by command name: resolved with its own arguments, rejected
    // with a text, or destroyed without an answer.
    options.dispatch = [this](IpcCall call) {
      ++dispatched_;
      if (call.command == "echo_cmd") call.answer.resolve(call.args);
      else if (call.command == "fail_cmd") call.answer.reject("it failed");
      // Any other name is dropped unanswered.
    };
    options.open_url = [this](const std::string& url) -> std::expected<void, std::string> {
      opened_.push_back(url);
      return {};
    };
    options.focus_lost = [this](const std::string& label) { blurred_.lock()->push_back(label); };
    auto started = UiHost::start(std::move(options));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use host_
    // without a null check.
    ASSERT_TRUE(started) << started.error();
    host_ = *started;
    window_ = host_->open_window("popover", "page.html");
    client_ = std::make_unique<httplib::Client>("127.0.0.1", host_->port());
    // Has to come last, since boot() sends through client_ and compares the redirect with window_.
    cookie_ = boot(host_->boot_address(window_));
  }

  // Follows a boot address by hand: answers the "name=value" cookie it sets.
  std::string boot(const std::string& address) {
    // The client already has host and port, so the origin is cut off and only the path is sent.
    // httplib follows no redirect by default, which leaves the 303 and its Set-Cookie visible
    // here.
    auto res = client_->Get(address.substr(host_->origin().size()));
    EXPECT_TRUE(res && res->status == 303);
    // EXPECT_TRUE records the failure but carries on, so this return keeps a null result from
    // being dereferenced below.
    if (!res || res->status != 303) return {};
    EXPECT_EQ(res->get_header_value("Location"), "/w/" + window_ + "/page.html");
    std::string set = res->get_header_value("Set-Cookie");
    EXPECT_NE(set.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("SameSite=Strict"), std::string::npos);
    // Drops the attributes: "k=v; HttpOnly" becomes "k=v", the form a Cookie header needs.
    return set.substr(0, set.find(';'));
  }

  // Meets every condition refuse_request sets for a POST. The Host header is missing here because
  // httplib adds it from the client's address and port.
  httplib::Headers post_headers() {
    return {{"Cookie", cookie_}, {"Origin", host_->origin()}, {"X-Tavlin-Ipc", "1"}, {"Sec-Fetch-Site", "same-origin"}};
  }
  std::string ipc_path() { return "/w/" + window_ + "/_ipc"; }
  // The default load id equals that of open_stream, so replies to these calls reach that stream.
  // Passing another id acts as a new page load.
  std::string call_body(int id, const std::string& cmd, Json args = Json::object(), const std::string& load = "L1") {
    return Json{{"id", id}, {"cmd", cmd}, {"args", args}, {"load", load}}.dump();
  }
  std::unique_ptr<StreamReader> open_stream(const std::string& load = "L1") {
    return std::make_unique<StreamReader>(host_->port(), "/w/" + window_ + "/_events?load=" + load,
                                          httplib::Headers{{"Cookie", cookie_}});
  }

  testing::AssetFixture assets_{{{"/page.html", kPage}, {"/favicon.ico", "ICON"}, {"/app.js", "let a;"}}};
  std::atomic<std::chrono::steady_clock::time_point> now_{std::chrono::steady_clock::time_point{} + 1h};
  std::atomic<int> dispatched_{0};
  std::vector<std::string> opened_;
  Guarded<std::vector<std::string>> blurred_{"blurred windows"};
  // Members are destroyed in reverse order, so the host is released before the clock, counters and
  // lists above that its callbacks use.
  std::shared_ptr<UiHost> host_;
  std::string window_;
  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
};

TEST_F(UiHostTest, RefusedRequestsGet403AndRunNothing) {
  const std::string page = "/w/" + window_ + "/page.html";
  const std::string origin = host_->origin();
  const std::string used_boot = host_->boot_address(window_).substr(origin.size());
  ASSERT_EQ(client_->Get(used_boot)->status, 303);
  const std::string expired_boot = host_->boot_address(window_).substr(origin.size());
  // Moves the clock by exactly the validity, so an address whose age equals the limit must already
  // be refused.
  now_ = now_.load() + UiHost::kBootValidity;
  // The rows about headers take a request that would pass and change or leave out one header, so a
  // 403 points to that header's check. A GET may lack an Origin, but "null" counts as a foreign
  // one.
  struct Case {
    const char* name;
    std::string method, path;
    httplib::Headers headers;
  } cases[] = {
      {"wrong host", "GET", page, {{"Cookie", cookie_}, {"Host", "localhost:" + std::to_string(host_->port())}}},
      {"rebound host", "POST", ipc_path(), {{"Host", "evil.example:80"}, {"Cookie", cookie_}, {"Origin", origin}, {"X-Tavlin-Ipc", "1"}}},
      {"missing cookie", "GET", page, {}},
      {"wrong cookie", "GET", page, {{"Cookie", cookie_.substr(0, cookie_.find('=') + 1) + "guess"}}},
      {"cookie of another name", "POST", ipc_path(), {{"Cookie", "other=" + cookie_.substr(cookie_.find('=') + 1)}, {"Origin", origin}, {"X-Tavlin-Ipc", "1"}}},
      {"missing cookie on a call", "POST", ipc_path(), {{"Origin", origin}, {"X-Tavlin-Ipc", "1"}}},
      {"foreign origin", "POST", ipc_path(), {{"Cookie", cookie_}, {"Origin", "http://evil.example"}, {"X-Tavlin-Ipc", "1"}}},
      {"origin of another port", "POST", ipc_path(), {{"Cookie", cookie_}, {"Origin", "http://127.0.0.1:1"}, {"X-Tavlin-Ipc", "1"}}},
      {"missing origin", "POST", ipc_path(), {{"Cookie", cookie_}, {"X-Tavlin-Ipc", "1"}}},
      {"missing IPC header", "POST", ipc_path(), {{"Cookie", cookie_}, {"Origin", origin}}},
      {"cross-site fetch", "POST", ipc_path(), {{"Cookie", cookie_}, {"Origin", origin}, {"X-Tavlin-Ipc", "1"}, {"Sec-Fetch-Site", "cross-site"}}},
      {"same-site fetch", "GET", page, {{"Cookie", cookie_}, {"Sec-Fetch-Site", "same-site"}}},
      {"foreign origin on a GET", "GET", page, {{"Cookie", cookie_}, {"Origin", "null"}}},
      {"used boot code", "GET", used_boot, {}},
      {"expired boot code", "GET", expired_boot, {}},
      {"unknown boot code", "GET", "/_boot/AAAA", {}},
  };
  for (const Case& c : cases) {
    // Each POST carries a well-formed call, so a check that let one through would show up in
    // dispatched_.
    auto res = c.method == "GET" ? client_->Get(c.path, c.headers)
                                 : client_->Post(c.path, c.headers, call_body(1, "echo_cmd"), "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 403) << c.name;
    EXPECT_FALSE(res->body.empty()) << c.name;
  }
  EXPECT_EQ(dispatched_, 0);
  // The same call with every check met goes through.
  auto res = client_->Post(ipc_path(), post_headers(), call_body(1, "echo_cmd"), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 202);
  EXPECT_EQ(dispatched_, 1);
}

TEST_F(UiHostTest, AUsedExpiredOrUnknownWindowAddressAnswersAPageThatSaysHowToBringTheWindowBack) {
  const std::string origin = host_->origin();
  const std::string used = host_->boot_address(window_).substr(origin.size());
  ASSERT_EQ(client_->Get(used)->status, 303);
  const std::string expired = host_->boot_address(window_).substr(origin.size());
  now_ = now_.load() + UiHost::kBootValidity;
  // All three cases must give the same page, so the answer does not tell a used code from an
  // expired or unknown one.
  for (const std::string& path : {used, expired, std::string("/_boot/AAAA")}) {
    auto res = client_->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_NE(res->body.find("already used or has expired"), std::string::npos) << path;
    EXPECT_NE(res->body.find("start Tavlin again, or use its icon in the tray"), std::string::npos) << path;
    EXPECT_EQ(res->get_header_value("Set-Cookie"), "") << path;
  }
}

TEST_F(UiHostTest, APagesBlurIsReportedAsItsWindowsFocusLoss) {
  auto res = client_->Post(ipc_path(), post_headers(), call_body(1, "window:blur"), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 202);
  // Read right after the 202 without waiting, so the callback has to run before the response is
  // sent. The host handles this command itself, hence no dispatch.
  EXPECT_EQ(blurred_.copy(), (std::vector<std::string>{"popover"}));
  EXPECT_EQ(dispatched_, 0);
  auto page = client_->Get("/w/" + window_ + "/page", {{"Cookie", cookie_}});
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(R"(addEventListener("blur")"), std::string::npos);
}

TEST_F(UiHostTest, PagesCarryTheHostScriptFirstAndTheSafetyHeadersButNoPolicyOrCors) {
  auto res = client_->Get("/w/" + window_ + "/page", {{"Cookie", cookie_}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The script must stand directly behind the opening head tag, so that it runs before any script
  // of the page.
  EXPECT_TRUE(res->body.starts_with("<!doctype html><html><HEAD lang=en><script>")) << res->body.substr(0, 80);
  EXPECT_NE(res->body.find("__HOST__"), std::string::npos);
  EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  for (const auto& [name, value] : res->headers) {
    EXPECT_EQ(name.find("Access-Control"), std::string::npos) << name;
    EXPECT_EQ(name.find("Content-Security-Policy"), std::string::npos) << name;
  }
  auto script = client_->Get("/w/" + window_ + "/app.js", {{"Cookie", cookie_}});
  EXPECT_EQ(script->body, "let a;");
  EXPECT_EQ(client_->Get("/favicon.ico", {{"Cookie", cookie_}})->body, "ICON");
  // With a valid cookie these get past the request checks and end in 404, not 403: an empty page
  // name, an encoded ".." segment and an unknown window id.
  EXPECT_EQ(client_->Get("/w/" + window_ + "/", {{"Cookie", cookie_}})->status, 404);
  EXPECT_EQ(client_->Get("/w/" + window_ + "/%2e%2e/page.html", {{"Cookie", cookie_}})->status, 404);
  EXPECT_EQ(client_->Get("/w/999/page.html", {{"Cookie", cookie_}})->status, 404);
}

TEST_F(UiHostTest, BodiesOverOneMebibyteAreRefused) {
  // The padding alone is 1,048,577 bytes, one more than a mebibyte, so the body is too large
  // whatever the JSON around it adds.
  std::string big = call_body(1, "echo_cmd", {{"pad", std::string((1 << 20) + 1, 'x')}});
  auto res = client_->Post(ipc_path(), post_headers(), big, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(dispatched_, 0);
}

TEST_F(UiHostTest, ACallNestedTooDeeplyIsABadCallAndTheHostLivesOn) {
  // The brackets come to about 200 kB, well below the body limit, so it is the nesting and not the
  // size that gets the call refused.
  const std::size_t depth = 100'000;
  const std::string deep = R"({"id": 1, "cmd": "echo_cmd", "load": "L1", "args": {"a": )" + std::string(depth, '[') +
                           std::string(depth, ']') + "}}";
  auto res = client_->Post(ipc_path(), post_headers(), deep, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(res->body, "not a call");
  EXPECT_EQ(dispatched_, 0);
  // A crash or an exhausted stack would take this process down, so a normal call afterwards shows
  // that the server still works.
  auto after = client_->Post(ipc_path(), post_headers(), call_body(2, "echo_cmd"), "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 202);
}

UniqueFd connect_loopback(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT, because gtest's ASSERT macros need a function returning void. After a failed connect
  // the caller still gets the descriptor.
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST_F(UiHostTest, StrangersThatTrickleOrSayNothingLeaveTheWindowsAnswered) {
  // The descriptors stay open until the test ends, so all 140 connections exist while the window's
  // requests are made.
  std::vector<UniqueFd> trickling, silent;
  for (int i = 0; i < 40; ++i) trickling.push_back(connect_loopback(host_->port()));
  for (int i = 0; i < 100; ++i) silent.push_back(connect_loopback(host_->port()));
  std::mutex mutex;
  std::condition_variable stop;
  bool done = false;
  // One header byte a second on each trickling connection, for as long as the test runs.
  std::thread trickle([&] {
    std::unique_lock lock(mutex);
    const std::string head = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    for (std::size_t sent = 0; !done; ++sent) {
      // Once the request head is sent, each further 'x' lengthens the X-Pad value, so the headers
      // never come to an end.
      const char byte = sent < head.size() ? head[sent] : 'x';
      // The server may have closed a connection by now. MSG_NOSIGNAL turns that into an ignored
      // error instead of a SIGPIPE that would end the process.
      for (const auto& fd : trickling) (void)::send(fd.get(), &byte, 1, MSG_NOSIGNAL);
      stop.wait_for(lock, 1s, [&] { return done; });
    }
  });
  httplib::Client window("127.0.0.1", host_->port());
  // The short timeouts are the real test: the window has to be answered while the strangers still
  // hold their connections.
  window.set_connection_timeout(2s);
  window.set_read_timeout(2s);
  auto page = window.Get("/w/" + window_ + "/page", {{"Cookie", cookie_}});
  auto call = window.Post(ipc_path(), post_headers(), call_body(1, "echo_cmd"), "application/json");
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so the change cannot fall between the thread's test of done and its
    // wait. The thread is joined before the ASSERTs, because one of them returning early would
    // destroy a joinable thread and terminate the process.
    done = true;
  }
  stop.notify_all();
  trickle.join();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 202);
}

TEST_F(UiHostTest, RepliesAndEventsComeOnTheStreamAndAnUnansweredCallIsRejected) {
  auto stream = open_stream();
  auto post = [&](int id, const std::string& cmd, Json args = Json::object()) {
    auto res = client_->Post(ipc_path(), post_headers(), call_body(id, cmd, args), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 202);
  };
  // Each post waits for its 202 before the next is sent, and the replies are expected in the same
  // order: got[0] belongs to id 1 and got[6] to id 7.
  post(1, "echo_cmd", {{"a", 1}});
  post(2, "fail_cmd");
  post(3, "dropped_cmd");
  post(4, std::string(kListenOperation), {{"event", "sync-status"}});
  // A call the policy refuses still gets its 202; the refusal comes as a failed reply on the
  // stream.
  post(5, "plugin:window|close");
  post(6, std::string(kOpenUrlOperation), {{"url", "file:///etc/passwd"}});
  post(7, std::string(kOpenUrlOperation), {{"url", "https://example.com/a"}});
  // Waiting for all seven replies makes sure that the listen of id 4 is in force before the event
  // is delivered, and that the event comes eighth.
  std::vector<Json> got = stream->wait_for(7);
  ASSERT_EQ(got.size(), 7u);
  host_->deliver("sync-status", nullptr);
  host_->deliver("signed-in", nullptr);  // not listened to
  got = stream->wait_for(8);
  // Ends the stream, without which the reader's destructor would go on waiting.
  host_->close_window(window_);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], (Json{{"kind", "reply"}, {"id", 1}, {"ok", true}, {"value", {{"a", 1}}}}));
  EXPECT_EQ(got[1], (Json{{"kind", "reply"}, {"id", 2}, {"ok", false}, {"value", "it failed"}}));
  EXPECT_EQ(got[2]["ok"], false);
  EXPECT_NE(got[2]["value"].get<std::string>().find("dropped_cmd"), std::string::npos);
  EXPECT_EQ(got[3]["ok"], true);
  EXPECT_EQ(got[4]["value"], "plugin:window|close is not allowed");
  EXPECT_EQ(got[5]["ok"], false);
  EXPECT_EQ(got[6]["ok"], true);
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(got[7], (Json{{"kind", "event"}, {"event", "sync-status"}, {"payload", nullptr}}));
}

TEST_F(UiHostTest, RepliesWaitForTheStreamAndANewPageLoadStartsAfresh) {
  auto post = [&](int id, const std::string& cmd, const std::string& load, Json args = Json::object()) {
    return client_->Post(ipc_path(), post_headers(), call_body(id, cmd, args, load), "application/json")->status;
  };
  EXPECT_EQ(post(1, std::string(kListenOperation), "old", {{"event", "sync-status"}}), 202);
  EXPECT_EQ(post(2, "echo_cmd", "new"), 202);  // the page was loaded again: the old listen is gone
  EXPECT_EQ(post(3, "echo_cmd", "old"), 409);  // a late call of the old page changes nothing
  // The listen belonged to the old load, so this event must not appear among the messages below.
  host_->deliver("sync-status", nullptr);
  for (int id = 4; id <= 9; ++id) EXPECT_EQ(post(id, "echo_cmd", "new"), 202);  // more than the outbox holds
  auto stream = open_stream("new");
  // Seven replies wait, id 2 and ids 4 to 9, although the limit is 4. Reply 1 went with the old
  // load's outbox, and id 3 was refused.
  std::vector<Json> got = stream->wait_for(7);
  host_->close_window(window_);
  ASSERT_EQ(got.size(), 7u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i]["kind"], "reply");
    // Id 3 leaves a gap: index 0 is id 2, index 1 is id 4 and index 6 is id 9.
    EXPECT_EQ(got[i]["id"], i == 0 ? 2 : int(i) + 3);
  }
}

// The names of this process's threads, each as often as it is carried.
std::map<std::string, int> thread_names() {
  std::map<std::string, int> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread can end between the listing and the read; its name then cannot be read and it is
    // left out.
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

TEST_F(UiHostTest, EveryThreadOfTheHostCarriesAName) {
  // The pool names its threads as each takes its first task, soon after the start.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Indexing the map gives 0 for a name not there yet, so the loop goes on until enough threads
  // carry it or the deadline passes.
  while (thread_names()["ui-server"] < static_cast<int>(kServerThreads) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  auto names = thread_names();
  EXPECT_GE(names["ui-server"], static_cast<int>(kServerThreads));
  EXPECT_GE(names["ui-listen"], 1);
  EXPECT_GE(names["ui-gate"], 1);
}

TEST(UiHostOutbox, AFullOutboxDropsItsOldestEventAndNeverAReply) {
  // With a bound of 3 the outbox is full after event 2, holding event 1, reply 1 and event 2; each
  // later push has to make room or go beyond the bound.
  UiWindows windows(3);
  std::string id = windows.add("popover", "popover.html");
  // Events are queued only for windows that listen to them, so without this line there would be
  // none to drop.
  ASSERT_TRUE(windows.set_listening(id, "L", "e", true));
  windows.push_event("e", "event 1");
  windows.push_reply(id, "L", "reply 1");
  windows.push_event("e", "event 2");
  windows.push_event("e", "event 3");  // drops event 1
  windows.push_reply(id, "L", "reply 2");  // drops event 2
  windows.push_reply(id, "L", "reply 3");  // drops event 3
  windows.push_reply(id, "L", "reply 4");  // nothing left to drop: replies wait beyond the bound
  windows.push_event("e", "event 4");      // only replies wait: the new event goes
  std::optional<std::uint64_t> stream = windows.attach_stream(id, "L");
  ASSERT_TRUE(stream);
  auto items = windows.take(id, *stream);
  ASSERT_TRUE(items);
  std::vector<std::string> data;
  for (const OutboxItem& item : *items) data.push_back(item.data);
  EXPECT_EQ(data, (std::vector<std::string>{"reply 1", "reply 2", "reply 3", "reply 4"}));
  // A second stream of the window replaces the first.
  std::optional<std::uint64_t> second = windows.attach_stream(id, "L");
  EXPECT_FALSE(windows.take(id, *stream));
  // Only whether a result comes back matters here: the number from the newer attach is accepted,
  // the older one is not.
  EXPECT_TRUE(windows.take(id, *second));
}

TEST(UiHostPolicy, WildcardsMatchAnyRunIncludingSlashes) {
  // The rows fix the edges: '*' also matches nothing, the pattern must cover the whole text, and
  // case counts. In "axxbyyc" the two stars take "xx" and "yy"; without the final 'c' there is no
  // match.
  struct Case {
    std::string_view pattern, text;
    bool match;
  } cases[] = {
      {"https://*", "https://a.example/b/c?d", true}, {"https://*", "https://", true},
      {"https://*", "http://a", false},               {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},                     {"*", "", true},
      {"mailto:*", "MAILTO:x", false},                {"a*", "ba", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  WindowPolicy policy = test_policy();
  EXPECT_TRUE(policy.allows(kListenOperation, "popover", true));
  // The same operation and label pass with true as the last argument, so false alone is enough to
  // refuse.
  EXPECT_FALSE(policy.allows(kListenOperation, "popover", false));
  EXPECT_FALSE(policy.allows(kListenOperation, "Popover", true));
  EXPECT_FALSE(policy.allows("event:emit", "popover", true));
}

}  // namespace
}  // namespace tavlin::platform
