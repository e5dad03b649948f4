// The end of a browser sign-in: a listener thread that serves the loopback port until the browser
// comes back with this sign-in's state (other requests get a page or are closed, each connection and
// the whole wait have deadlines), and a sign-in thread that exchanges the code for this computer's
// key, keeps it, and tells the windows. The browser's tab gets its page last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/account/key_store.h"
#include "base/unique_fd.h"
#include "platform/loop/app_loop.h"
#include "platform/system/loopback_listener.h"

namespace tavlin::app {

// What start_sign_in hands to the two sign-in threads: the bound loopback listener (they own it from
// then on) and the values the reply is checked and exchanged with.
struct SignInHandOver {
  UniqueFd listener;
  std::uint16_t port = 0;
  platform::AppHandle app;
  std::string state;
  std::string web_base_url;
  std::string code_verifier;
  std::filesystem::path data_folder;
};

inline constexpr std::size_t kMaxRequestLine = 8 * 1024;
inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

enum class SignInPage { Success, Mismatch, ExchangeFailed, Incomplete };

// The whole HTML document of a page.
std::string sign_in_page(SignInPage page);
// The page as a complete HTTP reply.
std::string sign_in_reply(SignInPage page);
// Writes the reply (failures ignored, 10 seconds at most); the caller closes the connection.
void send_sign_in_page(int connection, SignInPage page);

// "%XX" (either case) becomes its byte, everything else stays ("+" included); then read as UTF-8
// with invalid sequences replaced.
std::string decode_query_value(std::string_view value);

struct CallbackQuery {
  std::string code;
  std::string state;
};
struct ReadMore {};
struct CloseUnanswered {};
struct AnswerIncomplete {};
using CallbackRead = std::variant<ReadMore, CloseUnanswered, AnswerIncomplete, CallbackQuery>;

// Judges the bytes of one request so far: `ended` once the peer stopped sending. The Host must name
// this listener.
CallbackRead read_sign_in_callback(std::string_view bytes, bool ended, std::uint16_t port);

struct SignInCallback {
  std::string code;
  std::string state;
  UniqueFd connection;  // still open, nothing written yet
};

inline constexpr std::string_view kMismatchReason = "the browser's reply did not match this sign-in";

// The listener thread's work: serves until a request carries `state` or the overall deadline. A
// wrong state gets the mismatch page and is told through `mismatched`; serving goes on, so that a
// stray page cannot end this sign-in. The listener is closed on return.
std::optional<SignInCallback> serve_sign_in_callback(UniqueFd listener, std::uint16_t port, const std::string& state,
                                                     const platform::ServeLimits& limits,
                                                     const std::function<void()>& mismatched = {});

struct SignInDeps {
  std::function<std::shared_ptr<KeyStore>()> open_key_store = [] { return key_store(); };
  platform::ServeLimits limits;
  std::function<void(std::string_view title, std::string_view body)> notice;
  std::function<void(const platform::AppHandle&)> bring_setup_forward;
};

// The sign-in thread's work once the callback came: exchange, keep, tell, answer the page.
void finish_sign_in(const SignInHandOver& pending, SignInCallback callback, const SignInDeps& deps);

// Starts the two threads of one sign-in.
void start_sign_in_threads(SignInHandOver hand_over, const SignInDeps& deps);

}  // namespace tavlin::app
