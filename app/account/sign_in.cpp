/*
 * Carries a browser sign-in from the first bytes on the loopback port to the page shown in the
 * tab. The parsing half turns raw bytes into a verdict: read_sign_in_callback splits off the head,
 * checks the Host and then reads code and state from the target. serve_sign_in_callback applies
 * that verdict to each connection until one carries the expected state, and hands that connection
 * on still open. finish_sign_in exchanges the code, stores the credential, tells the windows and
 * answers the tab last. start_sign_in_threads runs the two halves on separate threads joined by a
 * promise.
 */
#include "app/account/sign_in.h"

#include <future>
#include <vector>

#include "app/account/account.h"
#include "app/state/output_lines.h"
#include "base/text.h"
#include "core/index/device_identity.h"
#include "core/index/prefs.h"
#include "core/service/sign_in_calls.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

constexpr std::string_view kTryAgain =
    "Go back to Tavlin on your computer and choose Sign in to try again. You can close this tab.";
// Added to the success page only, so that an error stays readable. The catch is there because a
// browser may refuse to let a script close the tab.
constexpr std::string_view kCloseScript =
    "<script>setTimeout(function(){try{window.close()}catch(e){}},1500)</script>";
constexpr std::string_view kStyle =
    "html,body{height:100%;margin:0}"
    "body{display:grid;place-items:center;background:#f8fafd;color:#1f1f1f;font:16px/1.5 Inter,\"Segoe UI\","
    "system-ui,-apple-system,sans-serif}"
    "main{background:#fff;border:1px solid #e1e3e6;border-radius:16px;padding:36px 40px;max-width:380px;"
    "margin:16px;text-align:center;box-shadow:0 1px 3px rgba(60,64,67,.12)}"
    "h1{font-size:22px;font-weight:600;margin:18px 0 8px}"
    "p{margin:6px 0;color:#444746}";
constexpr std::string_view kLogo =
    "<svg width=\"64\" height=\"64\" viewBox=\"0 0 64 64\" aria-hidden=\"true\" focusable=\"false\">"
    "<circle cx=\"32\" cy=\"32\" r=\"32\" fill=\"#0B57D0\"/>"
    "<path d=\"M14 32a18 18 0 0 1 36 0M20 32a12 12 0 0 1 24 0\" fill=\"none\" stroke=\"#fff\" stroke-width=\"4\" "
    "stroke-linecap=\"round\"/>"
    "<circle cx=\"32\" cy=\"36\" r=\"7\" fill=\"#fff\"/><circle cx=\"32\" cy=\"36\" r=\"3\" fill=\"#0B57D0\"/></svg>";
// Limits how long a browser that does not read its reply can hold up the thread that writes it; on
// the listener thread this also delays the other connections.
constexpr auto kPageWriteDeadline = std::chrono::seconds(10);

struct PageText {
  std::string_view title;
  std::string_view first;
  std::string_view second;
};

// Incomplete leaves the switch and shares the last return, so the function has a page to give for
// any value.
PageText page_text(SignInPage page) {
  switch (page) {
    case SignInPage::Success:
      return {"You're connected", "You can close this tab.", "Tavlin is open on your computer."};
    case SignInPage::Mismatch:
      return {"That didn't work", "The reply did not match the sign-in Tavlin started.", kTryAgain};
    case SignInPage::ExchangeFailed:
      return {"That didn't work", "Tavlin could not finish signing you in.", kTryAgain};
    case SignInPage::Incomplete:
      break;
  }
  return {"That didn't work", "That page wasn't a complete sign-in reply.", kTryAgain};
}

// Returns -1 for anything that is no hex digit, which the caller tests before it combines two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Gives one piece more than there are separators, empty ones included: "a=1&&b=2" yields "a=1", ""
// and "b=2", and empty text yields one empty piece. The pieces are views into text and last no
// longer than its bytes.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto at = text.find(separator);
    // Without a further separator, at is npos and substr takes all that is left.
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// Runs of blanks count as one separator, and blanks at either end give no empty words, unlike
// split_at.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  constexpr std::string_view kSpace = " \t\r\f\v";
  std::size_t at = line.find_first_not_of(kSpace);
  while (at != std::string_view::npos) {
    const auto end = line.find_first_of(kSpace, at);
    words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // When the last word reaches the end of the line, end is npos; the search then starts past the
    // end, finds nothing and ends the loop.
    at = line.find_first_not_of(kSpace, end);
  }
  return words;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

// The port is required: for port 5000 "LOCALHOST:5000" passes, "localhost" alone does not. A
// missing Host counts as a wrong one.
bool host_names_listener(const std::optional<std::string>& host, std::uint16_t port) {
  if (!host) return false;
  const std::string value = lower_full(trim_unicode(*host));
  const std::string suffix = ":" + std::to_string(port);
  return value == "127.0.0.1" + suffix || value == "localhost" + suffix;
}

// request_line points into the received bytes, so a Head must not outlive them; host is a copy.
struct Head {
  std::string_view request_line;
  std::optional<std::string> host;
};

// The head once it is complete (a blank line, or the end of the stream), as far as it can be read.
std::variant<ReadMore, CloseUnanswered, Head> split_head(std::string_view bytes, bool ended) {
  const auto line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) {
    // The extra byte leaves room for a carriage return: a line of exactly 8192 characters plus its
    // '\r' is 8193 bytes and may still be waiting for its '\n'.
    if (ended || bytes.size() > kMaxRequestLine + 1) return CloseUnanswered{};
    return ReadMore{};
  }
  Head head{without_cr(bytes.substr(0, line_end)), std::nullopt};
  if (head.request_line.size() > kMaxRequestLine || !is_valid_utf8(head.request_line)) return CloseUnanswered{};
  std::size_t at = line_end + 1;
  const std::size_t headers_start = at;
  while (true) {
    const auto end = bytes.find('\n', at);
    if (end == std::string_view::npos) {
      // Counted from the first header byte, line ends included. Checking before a line is complete
      // stops a peer from growing a header line without end.
      if (bytes.size() - headers_start > kMaxHeaderBytes) return CloseUnanswered{};
      if (!ended) return ReadMore{};
      // The peer has finished, so the headers read so far must do. The unfinished last line is
      // dropped: a Host without a line end is not seen, and the request is then answered as
      // incomplete.
      break;
    }
    if (end + 1 - headers_start > kMaxHeaderBytes) return CloseUnanswered{};
    const std::string_view line = without_cr(bytes.substr(at, end - at));
    at = end + 1;
    // A line that is not UTF-8 ends the headers just as a blank one does; what was read before it
    // stands, and a Host after it is not found.
    if (is_blank(line) || !is_valid_utf8(line)) break;
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower_full(trim_unicode(line.substr(0, colon))) == "host" && !head.host) {
      head.host = std::string(line.substr(colon + 1));
    }
  }
  return head;
}

CallbackRead read_target(std::string_view target) {
  const auto question = target.find('?');
  // The path must match exactly; "/callback/" or a target without a query is not accepted.
  if (question == std::string_view::npos || target.substr(0, question) != "/callback") return AnswerIncomplete{};
  std::optional<std::string> code;
  std::optional<std::string> state;
  for (const auto piece : split_at(target.substr(question + 1), '&')) {
    const auto equals = piece.find('=');
    // One piece without '=' rejects the whole query, so a trailing '&' does too. Names are
    // compared undecoded, unknown ones are skipped, and of a repeated name the last value wins.
    if (equals == std::string_view::npos) return AnswerIncomplete{};
    const auto name = piece.substr(0, equals);
    if (name == "code") code = decode_query_value(piece.substr(equals + 1));
    if (name == "state") state = decode_query_value(piece.substr(equals + 1));
  }
  // Presence is what counts: "code=" gives an empty code, which passes here and is left to the
  // exchange.
  if (!code || !state) return AnswerIncomplete{};
  return CallbackQuery{std::move(*code), std::move(*state)};
}

}  // namespace

// Puts together constants chosen by page. Nothing from the request goes into the HTML, so nothing
// is escaped; text taken from a reply would need that.
std::string sign_in_page(SignInPage page) {
  const PageText text = page_text(page);
  std::string html = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                     "<title>Tavlin</title><style>";
  html += kStyle;
  html += "</style></head><body><main>";
  html += kLogo;
  html += "<h1>" + std::string(text.title) + "</h1><p>" + std::string(text.first) + "</p><p>" +
          std::string(text.second) + "</p></main>";
  if (page == SignInPage::Success) html += kCloseScript;
  html += "</body></html>";
  return html;
}

// The body is built first because Content-Length needs its size in bytes. Failure pages go out
// with status 200 as well, as they are meant for the reader of the tab.
std::string sign_in_reply(SignInPage page) {
  const std::string body = sign_in_page(page);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void send_sign_in_page(int connection, SignInPage page) {
  platform::write_all_until(connection, sign_in_reply(page), kPageWriteDeadline);
}

std::string decode_query_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Both digits must be there: "%41" becomes "A", while "%4" at the end and "%zz" stay as
    // written.
    if (value[i] == '%' && i + 2 < value.size()) {
      const int high = hex_value(value[i + 1]);
      const int low = hex_value(value[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(value[i]);
  }
  // Converted only once all bytes are together, because one character can span several escapes:
  // "%C3%BC" is a single u umlaut.
  return utf8_lossy(bytes);
}

CallbackRead read_sign_in_callback(std::string_view bytes, bool ended, std::uint16_t port) {
  auto split_up = split_head(bytes, ended);
  if (std::holds_alternative<ReadMore>(split_up)) return ReadMore{};
  if (std::holds_alternative<CloseUnanswered>(split_up)) return CloseUnanswered{};
  const Head& head = std::get<Head>(split_up);
  const auto words = words_of(head.request_line);
  // The target is the second word, so a line with fewer than two gets no page. This comes before
  // the Host check, which does answer with one.
  if (words.size() < 2) return CloseUnanswered{};
  if (!host_names_listener(head.host, port)) return AnswerIncomplete{};
  return read_target(words[1]);
}

std::optional<SignInCallback> serve_sign_in_callback(UniqueFd listener, std::uint16_t port, const std::string& state,
                                                     const platform::ServeLimits& limits,
                                                     const std::function<void()>& mismatched) {
  std::optional<CallbackQuery> taken;
  // Called with the bytes of a connection so far; the verdict decides whether it is read further,
  // closed or kept. Pages for refused requests are written here, before Close is returned.
  const auto judge = [&](int connection, std::string_view bytes, bool ended) {
    auto read = read_sign_in_callback(bytes, ended, port);
    if (std::holds_alternative<ReadMore>(read)) return platform::ConnectionVerdict::ReadMore;
    if (std::holds_alternative<CloseUnanswered>(read)) return platform::ConnectionVerdict::Close;
    if (std::holds_alternative<AnswerIncomplete>(read)) {
      send_sign_in_page(connection, SignInPage::Incomplete);
      return platform::ConnectionVerdict::Close;
    }
    auto& query = std::get<CallbackQuery>(read);
    if (query.state != state) {
      // Another page may have sent it; this sign-in's own reply can still come.
      print_err("sign_in: callback state did not match -- refusing");
      if (mismatched) mismatched();
      send_sign_in_page(connection, SignInPage::Mismatch);
      return platform::ConnectionVerdict::Close;
    }
    // Nothing is written to this connection yet: the tab waits until the exchange has succeeded or
    // failed.
    taken = std::move(query);
    return platform::ConnectionVerdict::Take;
  };
  // The cap comes to 24576 bytes, above the 16384 that the two head limits allow together.
  auto connection = platform::serve_until_taken(listener, limits, kMaxRequestLine + kMaxHeaderBytes + 8192, judge);
  // Closed as soon as serving ends, so the port is free while the code is being exchanged.
  listener.reset();
  if (!connection || !taken) {
    print_err("sign_in: no reply from the browser in 10 minutes; start again");
    return std::nullopt;
  }
  return SignInCallback{std::move(taken->code), std::move(taken->state), std::move(*connection)};
}

// Runs on the sign-in thread and may block on the network. It owns callback, so the connection
// closes when it returns; each way out therefore writes a page first.
void finish_sign_in(const SignInHandOver& pending, SignInCallback callback, const SignInDeps& deps) {
  const int connection = callback.connection.get();
  // serve_sign_in_callback only returns a matching state; the check here covers a callback that
  // reaches this function another way.
  if (callback.state != pending.state) {
    pending.app->emit("sign-in-failed", kMismatchReason);
    return send_sign_in_page(connection, SignInPage::Mismatch);
  }
  const auto client = service::build_http_client(pending.web_base_url);
  // Without a data folder there is no device id to send, only the name from the environment.
  index::DeviceIdentity identity{std::nullopt, index::device_name_from_env()};
  if (!pending.data_folder.empty()) identity = index::device_identity(pending.data_folder);
  auto exchanged = service::exchange_sign_in_code(
      client, {callback.code, pending.code_verifier, identity.device_id, identity.device_name});
  if (!exchanged) {
    const std::string reason = exchanged.error().text();
    print_err("sign_in: exchange failed: " + reason);
    pending.app->emit("sign-in-failed", reason);
    return send_sign_in_page(connection, SignInPage::ExchangeFailed);
  }
  std::optional<std::string> not_kept;
  if (auto state = pending.app->try_get<AppState>()) {
    {
      // The inner block releases the index lock before the key store and the account refresh,
      // which may take time. A failure to note the install is logged and does not end the sign-in.
      auto index = state->index.lock();
      if (auto noted = index::set_install_actor(*index, exchanged->install_actor_id); !noted) {
        print_err("sign_in: could not note the new install: " + noted.error().text());
      }
    }
    // A key store that refuses does not undo the sign-in: the credential is still set in memory,
    // and the error is kept for the notice further down. The credential has to be in place before
    // the account is refreshed.
    if (auto saved = deps.open_key_store()->save_key(exchanged->credential); !saved) not_kept = saved.error();
    *state->install_credential.lock() = exchanged->credential;
    clear_account_cache(*state);
    refresh_account(*state);
  }
  pending.app->emit("signed-in", nullptr);
  if (deps.bring_setup_forward) deps.bring_setup_forward(pending.app);
  if (not_kept && deps.notice) {
    deps.notice("Tavlin couldn't keep its key",
                "You are signed in until Tavlin closes, but the keychain could not keep its key (" + *not_kept +
                    "), so you will have to sign in again next time.");
  }
  // Last on purpose: the page says that the sign-in is done, and its script closes the tab soon
  // after.
  send_sign_in_page(connection, SignInPage::Success);
}

void start_sign_in_threads(SignInHandOver hand_over, const SignInDeps& deps) {
  using Message = std::optional<SignInCallback>;
  // Promise, future and listener can be moved but not copied. Holding them through shared pointers
  // keeps both lambdas copyable and the objects alive until the threads are done.
  auto channel = std::make_shared<std::promise<Message>>();
  auto message = channel->get_future();
  // Taken out before hand_over is moved into pending below. The first thread copies port and state
  // for the same reason, and finish_sign_in gets a hand-over without a listener.
  auto listener = std::make_shared<UniqueFd>(std::move(hand_over.listener));
  const auto mismatched = [app = hand_over.app] { app->emit("sign-in-failed", kMismatchReason); };
  platform::start_thread_or_die({}, [channel, listener, port = hand_over.port, state = hand_over.state,
                                     limits = deps.limits, mismatched] {
    channel->set_value(serve_sign_in_callback(std::move(*listener), port, state, limits, mismatched));
  });
  auto future = std::make_shared<std::future<Message>>(std::move(message));
  auto pending = std::make_shared<SignInHandOver>(std::move(hand_over));
  platform::start_thread_or_die({}, [future, pending, deps] {
    // Waits for as long as the listener thread serves. An empty message means that no matching
    // reply came, and the thread ends without an exchange.
    Message callback = future->get();
    if (callback) finish_sign_in(*pending, std::move(*callback), deps);
  });
}

}  // namespace tavlin::app
