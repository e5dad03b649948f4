/*
 * Checks the sign-in from single inputs up to whole sign-ins over loopback connections. The first
 * three tests call the decoder, the request reader and the page builder on literal text. The
 * fixture tests call start(), take the port and state out of the URL it returns, and let browse()
 * or a hand-made request reach the listener. The outcome is then read from the page, the events,
 * the key store and the key in memory. A test that changes deps does so before its start() call.
 */
#include "app/account/sign_in.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/testing/account_harness_test.h"
#include "core/index/device_identity.h"

namespace tavlin::app {
namespace {

using test::AccountFixture;

const std::string kExchangePath = "/api/orvik-files/garrowick/connect/exchange";

// Gives the text between the h1 tags: for "<h1>Hi</h1>" the closing tag is at 6, so the length is
// 6 - 0 - 4 = 2. A reply without a heading gives an empty string, and so does a connection closed
// without an answer, which the table of hostile connections relies on.
std::string title_of(const std::string& reply) {
  const auto at = reply.find("<h1>");
  if (at == std::string::npos) return {};
  return reply.substr(at + 4, reply.find("</h1>") - at - 4);
}

// Only a percent sign with two hex digits, in either case, is an escape; a cut-off or non-hex one
// stays as typed, and a plus stays a plus instead of turning into a space. The decoded bytes must
// form UTF-8: C3 A9 does, while a lone FF comes out as the replacement character EF BF BD.
TEST(DecodeQueryValue, KeepsWhatIsNoEscape) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"%2B", "+"},      {"a+b", "a+b"},         {"%", "%"},          {"%4", "%4"},
      {"%zz1", "%zz1"},  {"%c3%A9", "\xc3\xa9"}, {"%ff", "\xef\xbf\xbd"}, {"x%41y", "xAy"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_query_value(c.in), c.out) << c.in;
}

TEST(ReadSignInCallback, JudgesTheRequest) {
  const std::uint16_t port = 4711;
  // Ends with the blank line that completes a request head, so a request built with it is judged
  // at once instead of asking for more bytes.
  const std::string host = "Host: 127.0.0.1:4711\r\n\r\n";
  const auto read = [&](const std::string& bytes, bool ended = false) {
    return read_sign_in_callback(bytes, ended, port);
  };
  // The blank line has not arrived and the peer may still send, so the reader waits. The next
  // check has an unfinished head too, but its peer has ended, so there is nothing left to wait
  // for.
  EXPECT_TRUE(std::holds_alternative<ReadMore>(read("GET /callback?code=a&state=b HTTP/1.1\r\nHost: 1")));
  EXPECT_TRUE(std::holds_alternative<CloseUnanswered>(read("GET /callback?code=a", true)));
  EXPECT_TRUE(std::holds_alternative<CloseUnanswered>(read("GET\r\n" + host)));
  EXPECT_TRUE(std::holds_alternative<CloseUnanswered>(read("GET /\xff HTTP/1.1\r\n" + host)));
  // These 9216 bytes hold no line end, yet the reader gives up although the peer has not ended: a
  // head cannot grow without bound.
  EXPECT_TRUE(std::holds_alternative<CloseUnanswered>(read(std::string(9 * 1024, 'a'))));
  // The request is well formed in each of these, so it gets a page instead of a bare close. An
  // empty pair, as in "a&&state" or after a trailing "&", spoils the whole query even when code
  // and state are both there, and the path has to match exactly.
  for (const std::string target : {"/favicon.ico", "/callback", "/callback?code=a&&state=b", "/callback?code=a&state=b&",
                                   "/callback?code=a", "/callbackx?code=a&state=b"}) {
    EXPECT_TRUE(std::holds_alternative<AnswerIncomplete>(read("GET " + target + " HTTP/1.1\r\n" + host))) << target;
  }
  // The Host header must be present and name this listener, port included: 4712 is refused where
  // the port is 4711.
  for (const std::string bad_host : {"", "Host: evil.example:4711\r\n", "Host: 127.0.0.1:4712\r\n"}) {
    EXPECT_TRUE(std::holds_alternative<AnswerIncomplete>(read("GET /callback?code=a&state=b HTTP/1.1\r\n" + bad_host + "\r\n")))
        << bad_host;
  }
  // Shows four rules at once: the last of two code values wins, an unknown parameter is ignored,
  // the header name matches in lower case, and spaces around the host are dropped. localhost is
  // accepted as well as 127.0.0.1.
  const auto got = read("GET /callback?code=one&state=s%2Bt&code=two+2&x=1 HTTP/1.1\r\nhost:  localhost:4711 \r\n\r\n");
  ASSERT_TRUE(std::holds_alternative<CallbackQuery>(got));
  EXPECT_EQ(std::get<CallbackQuery>(got).code, "two+2");
  EXPECT_EQ(std::get<CallbackQuery>(got).state, "s+t");
}

TEST(SignInPage, HeadAndCloseScript) {
  const std::string reply = sign_in_reply(SignInPage::Success);
  const std::string body = sign_in_page(SignInPage::Success);
  // The whole reply is compared byte for byte, so a changed, added or reordered header fails here.
  // Content-Length counts the bytes of the body, not its characters.
  EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                   "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const std::string script = "<script>setTimeout(function(){try{window.close()}catch(e){}},1500)</script>";
  EXPECT_NE(body.find(script), std::string::npos);
  EXPECT_NE(body.find("<title>Tavlin</title>"), std::string::npos);
  // Only the success page closes its own window, after 1500 ms. The failure pages carry no script,
  // so their text stays up to be read.
  for (auto page : {SignInPage::Mismatch, SignInPage::ExchangeFailed, SignInPage::Incomplete}) {
    EXPECT_EQ(sign_in_page(page).find("<script"), std::string::npos);
    EXPECT_EQ(title_of(sign_in_page(page)), "That didn't work");
  }
}

TEST_F(AccountFixture, SignsInAfterAFaviconRequest) {
  const std::string url = start();
  const auto port = static_cast<std::uint16_t>(std::stoi(test::param_of(url, "port")));
  // A browser may ask for the icon on its own. That request is answered as incomplete and must not
  // use up the listener, because the real callback comes to the same port next.
  EXPECT_NE(request(port, "/favicon.ico").find("That page wasn't a complete sign-in reply."), std::string::npos);
  const std::string reply = browse(url);
  EXPECT_EQ(reply, sign_in_reply(SignInPage::Success));
  EXPECT_EQ(store->load_key(), demo.credential());
  EXPECT_EQ(*state->install_credential.lock(), demo.credential());
  EXPECT_TRUE(has_event("signed-in"));
  EXPECT_EQ(state->account_name.lock()->display_name, "Demo");
  const auto exchanges = fake.requests_to("POST", kExchangePath);
  ASSERT_EQ(exchanges.size(), 1u);
  const auto body = exchanges[0].json();
  EXPECT_EQ(body["codeVerifier"].get<std::string>().size(), 43u);
  EXPECT_TRUE(body.contains("deviceId"));
  // The name is required only when the environment supplies one; without it the check passes
  // whether or not the field is sent.
  EXPECT_TRUE(body.contains("deviceName") || !index::device_name_from_env());
}

// Both sign-ins are started before either is finished, so two listeners wait at the same time.
// Different ports show that the second start did not take over the first, and each URL must still
// complete by itself.
TEST_F(AccountFixture, TwoSignInsEachUseTheirOwnVerifier) {
  const std::string first = start();
  const std::string second = start();
  EXPECT_NE(test::param_of(first, "port"), test::param_of(second, "port"));
  EXPECT_EQ(browse(first), sign_in_reply(SignInPage::Success));
  EXPECT_EQ(browse(second), sign_in_reply(SignInPage::Success));
  EXPECT_EQ(fake.requests_to("POST", kExchangePath).size(), 2u);
}

TEST_F(AccountFixture, HostileConnectionsDoNotDecideTheSignIn) {
  deps.limits.per_connection = std::chrono::milliseconds(300);
  using Send = std::function<std::string(std::uint16_t port, const std::string& state)>;
  // Sends the bytes exactly as given, for requests that a proper client would not produce, and
  // reads until the other side closes. The state is not used.
  const auto raw = [](std::string bytes) {
    return Send([bytes](std::uint16_t port, const std::string&) {
      auto s = test::connect_loopback(port);
      test::send_text(s, bytes);
      return test::read_to_end(s);
    });
  };
  const auto get = [](std::string target, std::string host = "") {
    return Send([target, host](std::uint16_t port, const std::string& state) {
      std::string t = target;
      // Puts the live state in place of the five-letter marker, so such a case is turned down for
      // its one flaw and not for a wrong state. Targets without the marker go out unchanged.
      if (auto at = t.find("STATE"); at != std::string::npos) t.replace(at, 5, state);
      return AccountFixture::request(port, t, host);
    });
  };
  const struct {
    std::string name;
    Send send;
    std::string title;  // empty: closed without an answer
  } cases[] = {
      {"9 KiB line", raw("GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\n\r\n"), ""},
      {"9 KiB headers", raw("GET /callback?code=a&state=b HTTP/1.1\r\nX: " + std::string(9 * 1024, 'h') + "\r\n\r\n"), ""},
      {"not UTF-8", raw("GET /callback?\xff\xfe HTTP/1.1\r\n\r\n"), ""},
      {"foreign Host", get("/callback?code=a&state=STATE", "evil.example"), "That didn't work"},
      {"&&", get("/callback?code=a&&state=STATE"), "That didn't work"},
      {"trailing &", get("/callback?code=a&state=STATE&"), "That didn't work"},
      {"wrong state", get("/callback?code=a&state=nope"), "That didn't work"},
  };
  // Each case has a sign-in of its own. After the bad connection the same URL must still succeed,
  // which proves that a stranger on the port can neither finish nor end the sign-in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = start();
    const auto port = static_cast<std::uint16_t>(std::stoi(test::param_of(url, "port")));
    EXPECT_EQ(title_of(c.send(port, test::param_of(url, "state"))), c.title);
    EXPECT_EQ(browse(url), sign_in_reply(SignInPage::Success));
  }
  // A silent connection and one sending a byte now and then are held while the callback is served.
  const auto failures_before = std::ranges::count(events->events(), std::string("sign-in-failed"), &platform::SentEvent::event);
  const std::string url = start();
  const auto port = static_cast<std::uint16_t>(std::stoi(test::param_of(url, "port")));
  // Both connections are opened before the callback arrives, so a listener that served one
  // connection to its end before taking the next would be stuck on them.
  auto silent = test::connect_loopback(port);
  auto trickle = test::connect_loopback(port);
  test::send_text(trickle, "G");
  EXPECT_EQ(browse(url), sign_in_reply(SignInPage::Success));
  EXPECT_EQ(test::read_to_end(silent), "");
  EXPECT_EQ(test::read_to_end(trickle), "");
  // Earlier cases may have emitted failures, so the count is compared with the one taken before
  // these two connections, not with zero.
  EXPECT_EQ(std::ranges::count(events->events(), std::string("sign-in-failed"), &platform::SentEvent::event),
            failures_before);
}

TEST_F(AccountFixture, AWrongStateIsToldAndTheRightReplyStillSignsIn) {
  const std::string url = start();
  const auto port = static_cast<std::uint16_t>(std::stoi(test::param_of(url, "port")));
  std::string wrong = redirect_of(url);
  // Swaps the last character for one that is sure to differ: a final A becomes B, anything else
  // becomes A. The length stays the same, so only the value can give the mismatch away.
  wrong.back() = wrong.back() == 'A' ? 'B' : 'A';
  EXPECT_EQ(request(port, wrong), sign_in_reply(SignInPage::Mismatch));
  // The failure is announced at once, though the sign-in goes on: the right reply below still
  // succeeds on the same port.
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(events->events()[0], (platform::SentEvent{"sign-in-failed", std::string(kMismatchReason)}));
  EXPECT_FALSE(state->signed_in());
  EXPECT_EQ(browse(url), sign_in_reply(SignInPage::Success));
  EXPECT_TRUE(state->signed_in());
  EXPECT_EQ(events->events().back().event, "signed-in");
}

TEST_F(AccountFixture, TheOverallDeadlineFreesThePort) {
  deps.limits.overall = std::chrono::milliseconds(200);
  const std::string url = start();
  const auto port = static_cast<std::uint16_t>(std::stoi(test::param_of(url, "port")));
  // Tries to connect until the port refuses, at most 100 times with 50 ms between, about 5 seconds
  // in all. The loop ends early once the listener is gone, so the 200 ms deadline needs no exact
  // timing here.
  for (int i = 0; i < 100 && test::connect_loopback(port).valid(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(test::connect_loopback(port).valid());
  // Running out of time is silent: neither event is sent, unlike a refused exchange.
  EXPECT_FALSE(has_event("signed-in"));
  EXPECT_FALSE(has_event("sign-in-failed"));
}

TEST_F(AccountFixture, FailedExchangesStoreNothing) {
  const struct {
    testing::FakeReply reply;
    std::string reason;
  } cases[] = {
      {testing::FakeReply::text(400, "bad code"), "server refused: 400 bad code"},
      {testing::FakeReply::json(200, {{"credential", "a\r\nb"}, {"installActorId", "i"}}),
       "network error: the reply could not be decoded: the credential is not usable"},
  };
  // The second case is a 200 whose credential holds a line break; it must be refused before it
  // reaches the store or memory. Events pile up over the cases, so only the last one is compared.
  for (const auto& c : cases) {
    fake.script("POST", kExchangePath, c.reply);
    const std::string url = start();
    EXPECT_EQ(title_of(browse(url)), "That didn't work");
    ASSERT_FALSE(events->events().empty());
    EXPECT_EQ(events->events().back(), (platform::SentEvent{"sign-in-failed", c.reason}));
    EXPECT_FALSE(store->load_key());
    EXPECT_FALSE(state->signed_in());
  }
}

TEST_F(AccountFixture, AKeyThatCannotBeKeptIsTold) {
  std::vector<std::pair<std::string, std::string>> notices;
  deps.open_key_store = [] { return std::make_shared<test::FailingKeyStore>(); };
  deps.notice = [&](std::string_view title, std::string_view body) { notices.emplace_back(title, body); };
  // A store that fails does not undo the sign-in: the key stays in memory and the page reports
  // success. The notice is the only sign that it will not outlast the program.
  EXPECT_EQ(browse(start()), sign_in_reply(SignInPage::Success));
  EXPECT_TRUE(state->signed_in());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, "Tavlin couldn't keep its key");
  EXPECT_EQ(notices[0].second,
            "You are signed in until Tavlin closes, but the keychain could not keep its key (locked), so you will "
            "have to sign in again next time.");
}

}  // namespace
}  // namespace tavlin::app
