// For the account tests: a loop with a recording event sink, the shared state against the fake
// service with a real index, the real key store emptied first, and a browser stand-in that plays the
// fake's redirect back to the loopback listener over a raw socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/account/key_store.h"
#include "app/account/sign_in.h"
#include "app/account/sign_in_start.h"
#include "app/state/app_state.h"
#include "core/index/index_db.h"
#include "platform/loop/app_loop.h"
#include "platform/loop/event_sink.h"
#include "testing/fake_service/fake_demo_account.h"
#include "testing/fake_service/fake_service.h"
#include "testing/temp_dir.h"

namespace tavlin::app::test {

inline UniqueFd connect_loopback(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
  return s;
}

inline void send_text(const UniqueFd& s, std::string_view text) {
  (void)::send(s.get(), text.data(), text.size(), MSG_NOSIGNAL);
}

// Everything until the other side closes.
inline std::string read_to_end(const UniqueFd& s) {
  std::string all;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::recv(s.get(), buffer, sizeof buffer, 0);
    if (got <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(got));
  }
}

inline std::string param_of(const std::string& url, const std::string& name) {
  const auto at = url.find(name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 1;
  return url.substr(start, url.find('&', start) - start);
}

// A key store that keeps nothing and whose writers fail with the given words.
struct FailingKeyStore final : KeyStore {
  std::optional<std::string> load_key() override { return std::nullopt; }
  std::expected<void, std::string> save_key(std::string_view) override { return std::unexpected(words); }
  bool is_app_identity() const override { return false; }
  void remove_key() override {}
  std::optional<std::string> load_pending_key() override { return std::nullopt; }
  std::expected<void, std::string> keep_pending_key(std::string_view) override { return std::unexpected(words); }
  void remove_pending_key() override {}
  std::string words = "locked";
};

struct AccountFixture : ::testing::Test {
  AccountFixture() {
    app->set_event_sink(events);
    auto index = index::open_index(dir.path() / "index.sqlite3");
    EXPECT_TRUE(index);
    state = std::make_shared<AppState>(AppStateInit{fake.base_url(), dir.path() / "data", {}, std::move(*index),
                                                    std::nullopt, [this] { return clock_now; }});
    app->manage<AppState>(state);
    store->remove_key();
    store->remove_pending_key();
    deps.limits.overall = std::chrono::seconds(30);
    deps.open_key_store = [s = store] { return s; };
  }

  AccountSeam seam() {
    AccountSeam s;
    s.start_sign_in_threads = [this](SignInHandOver h) { start_sign_in_threads(std::move(h), deps); };
    return s;
  }
  std::string start() {
    auto url = start_sign_in(app, fake.base_url(), seam(), connect_address(fake.base_url()));
    EXPECT_TRUE(url);
    return url ? url->get<std::string>() : std::string();
  }
  // The path and query the fake's connect page sends the browser to.
  std::string redirect_of(const std::string& url) {
    httplib::Client browser("127.0.0.1", fake.port());
    auto reply = browser.Get(url.substr(fake.base_url().size()));
    EXPECT_TRUE(reply && reply->status == 302);
    if (!reply) return {};
    const auto location = reply->get_header_value("Location");
    return location.substr(location.find("/callback"));
  }
  // One request on a fresh connection; the reply as read to the end.
  static std::string request(std::uint16_t port, const std::string& target, const std::string& host = "") {
    auto s = connect_loopback(port);
    const std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    send_text(s, "GET " + target + " HTTP/1.1\r\nHost: " + h + "\r\nAccept: */*\r\n\r\n");
    return read_to_end(s);
  }
  // Follows the sign-in the way a browser does.
  std::string browse(const std::string& url) {
    const auto port = static_cast<std::uint16_t>(std::stoi(param_of(url, "port")));
    return request(port, redirect_of(url));
  }
  bool has_event(const std::string& name) {
    for (const auto& e : events->events()) {
      if (e.event == name) return true;
    }
    return false;
  }

  testing::TempDir dir;
  testing::FakeService fake;
  testing::FakeDemoAccount demo{fake};
  platform::AppHandle app = platform::AppLoop::create({1, 2});
  std::shared_ptr<platform::RecordingEventSink> events = std::make_shared<platform::RecordingEventSink>();
  std::chrono::steady_clock::time_point clock_now = std::chrono::steady_clock::now();
  std::shared_ptr<AppState> state;
  // Its own entries, so tests running at once do not share keys.
  std::shared_ptr<KeyStore> store = key_store_named("tavlin-test-keys-" + std::to_string(::getpid()));
  SignInDeps deps;
};

}  // namespace tavlin::app::test
