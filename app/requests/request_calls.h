// What the request routes of the service share: the outcome of one call (file requests, folder
// requests, keep rules and kept copies), the id rule of a listed request, and the two calls every
// list needs, a GET of the list and a POST of one answer, with the current sign-in credential.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/service/service_client.h"

namespace tavlin::app {

struct ServiceOutcome {
  struct Done {};
  struct NotOffered {};
  struct SignedOut {};
  struct Failed {
    std::string text;
  };
  std::variant<Done, NotOffered, SignedOut, Failed> kind;

  bool done() const { return std::holds_alternative<Done>(kind); }
  bool not_offered() const { return std::holds_alternative<NotOffered>(kind); }
  static ServiceOutcome failed(std::string text) { return {Failed{std::move(text)}}; }
};

// 200 to 299, 400, 402 and 405 to 499 settle a call; 404 is not offered; 401 and 403 signed out.
ServiceOutcome outcome_of_status(int status);
// A failed call: its refusal status by the same rules, else the client's error text.
ServiceOutcome outcome_of_error(const service::ServiceError& error);

// 1 to 64 characters, each an ASCII letter, digit, "-" or "_".
bool is_request_id(std::string_view id);
// The item's value at the key when it is a string, else empty text.
std::string json_text_or_empty(const nlohmann::json& item, std::string_view key);
// The array at "requests" of a reply, or an empty array.
const nlohmann::json& listed_requests(const nlohmann::json& reply);

inline constexpr std::string_view kRequestRoutes = "/api/orvik-files/garrowick";

using CredentialRead = std::function<std::optional<std::string>()>;

// The service side of a request route: the client, and the credential read afresh for each call.
struct RequestRoute {
  service::ServiceClient client;
  CredentialRead credential;

  // GET of the path; an error is classified by the outcome rules (never Done).
  std::expected<nlohmann::json, ServiceOutcome> get(std::string_view path) const;
  // POST of the body to the path.
  ServiceOutcome post(std::string_view path, const nlohmann::json& body) const;
};

using SteadyInstant = std::chrono::steady_clock::time_point;

enum class PassOutcome { NotDue, NotOffered, Done, FetchFailed };

struct PassResult {
  PassOutcome outcome = PassOutcome::Done;
  std::uint64_t count = 0;
  bool operator==(const PassResult&) const = default;
};

// After a 404 the requests of that kind are left alone this long, unless a pass is forced.
inline constexpr std::chrono::seconds kNotOfferedHold{1800};

template <class Answer>
using RetryQueue = std::vector<std::pair<std::string, Answer>>;

// The opening of a request pass: nothing before the next-due time unless forced, the queued answers
// posted first (a 404 empties the queue), then the list. Gives the list, or the pass's result.
template <class Item, class Answer, class Post, class Fetch>
std::expected<std::vector<Item>, PassResult> open_request_pass(RetryQueue<Answer>& queue,
                                                               std::optional<SteadyInstant>& next_due,
                                                               SteadyInstant now, bool forced, Post&& post,
                                                               Fetch&& fetch) {
  if (!forced && next_due && now < *next_due) return std::unexpected(PassResult{PassOutcome::NotDue, 0});
  for (auto it = queue.begin(); it != queue.end();) {
    const ServiceOutcome outcome = post(it->first, it->second);
    if (outcome.done()) {
      it = queue.erase(it);
    } else if (outcome.not_offered()) {
      queue.clear();
      next_due = now + kNotOfferedHold;
      return std::unexpected(PassResult{PassOutcome::NotOffered, 0});
    } else {
      ++it;
    }
  }
  std::expected<std::vector<Item>, ServiceOutcome> listed = fetch();
  if (!listed) {
    if (!listed.error().not_offered()) return std::unexpected(PassResult{PassOutcome::FetchFailed, 0});
    next_due = now + kNotOfferedHold;
    return std::unexpected(PassResult{PassOutcome::NotOffered, 0});
  }
  next_due.reset();
  return std::move(*listed);
}

// Posts a new answer; one that cannot be posted now waits in the queue. False on a 404: the answer
// is dropped and the pass ends, holding requests off.
template <class Answer, class Post>
bool post_new_answer(RetryQueue<Answer>& queue, std::optional<SteadyInstant>& next_due, SteadyInstant now,
                     const std::string& id, Answer answer, Post&& post) {
  const ServiceOutcome posted = post(id, answer);
  if (posted.not_offered()) {
    next_due = now + kNotOfferedHold;
    return false;
  }
  if (!posted.done()) queue.emplace_back(id, std::move(answer));
  return true;
}

template <class Answer>
bool is_queued(const RetryQueue<Answer>& queue, const std::string& id) {
  for (const auto& entry : queue) {
    if (entry.first == id) return true;
  }
  return false;
}

}  // namespace tavlin::app
