/*
 * Serves lists of file and folder requests, takes the answers posted to them, and hands out keep
 * rules and collects kept reports. Every route runs through one wrapper that takes the lock, lets
 * a scripted fault answer first, and then runs the route's own code on the shared State. The test
 * fills the lists and reads the answers through methods that take the same lock.
 */
#include "testing/fake_service/fake_request_routes.h"

#include <algorithm>
#include <mutex>

namespace tavlin::testing {

using Json = nlohmann::json;

struct FakeRequestRoutes::State {
  struct Fault {
    std::string method;
    std::string path;
    int status = 0;
    int count = 0;
  };
  mutable std::mutex lock;
  Json file_requests = Json::array();
  Json folder_requests = Json::array();
  std::optional<Json> keep_rules;
  std::vector<Fault> faults;
  std::map<std::string, Json> file_answers;
  std::map<std::string, Json> folder_answers;
  std::vector<Json> kept_reports;

  // The caller holds the lock. Faults are tried in the order they were added and spent ones stay
  // in the list with count 0, so a 503 with count 2 followed by a 500 for the same route gives
  // 503, 503, 500 and then the normal reply.
  std::optional<FakeReply> take_fault(const std::string& method, std::string_view path) {
    for (auto& fault : faults) {
      if (fault.count > 0 && fault.method == method && path == std::string(kFakeRequestPrefix) + fault.path) {
        --fault.count;
        return FakeReply::json(fault.status, {{"message", "scripted fault"}});
      }
    }
    return std::nullopt;
  }
};

namespace {

std::string last_segment(std::string_view path) {
  const auto slash = path.rfind('/');
  // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
  return std::string(path.substr(slash + 1));
}

// Checks the body before touching anything, so a 400 leaves the request listed. An id that is not
// in the list is still recorded and answered 200, and a second answer to the same id replaces the
// first.
FakeReply take_answer(Json& list, std::map<std::string, Json>& answers,
                      const FakeRequest& request) {
  const std::string id = last_segment(request.path);
  const Json body = request.json();
  if (!body.is_object() || !body.contains("state")) return FakeReply::json(400, {{"message", "no state"}});
  answers[id] = body;
  auto& items = list.get_ref<Json::array_t&>();
  // Items may have any shape: one that is not an object, or whose id is missing or not a string,
  // never equals the id and stays. Items sharing the id all go.
  std::erase_if(items, [&](const Json& item) { return item.is_object() && item.value("id", Json()) == id; });
  return FakeReply::json(200, {{"ok", true}});
}

}  // namespace

FakeRequestRoutes::FakeRequestRoutes(FakeService& fake) : state_(std::make_shared<State>()) {
  const std::string prefix(kFakeRequestPrefix);
  // Wraps a route body so that it runs with the lock held; the body must therefore work on the
  // State it is given and not call the public methods, which would lock again. The fault check
  // comes first, so a faulted call changes nothing but the fault's count.
  auto guarded = [state = state_](std::function<FakeReply(State&, const FakeRequest&)> body) {
    return [state, body = std::move(body)](const FakeRequest& request) {
      std::lock_guard hold(state->lock);
      if (auto fault = state->take_fault(request.method, request.path)) return *fault;
      return body(*state, request);
    };
  };
  fake.on("GET", prefix + "/file-requests",
          guarded([](State& s, const FakeRequest&) { return FakeReply::json(200, {{"requests", s.file_requests}}); }));
  fake.on("POST", prefix + "/file-requests/*", guarded([](State& s, const FakeRequest& r) {
            return take_answer(s.file_requests, s.file_answers, r);
          }));
  fake.on("GET", prefix + "/folder-requests", guarded([](State& s, const FakeRequest&) {
            return FakeReply::json(200, {{"requests", s.folder_requests}});
          }));
  fake.on("POST", prefix + "/folder-requests/*", guarded([](State& s, const FakeRequest& r) {
            return take_answer(s.folder_requests, s.folder_answers, r);
          }));
  fake.on("GET", prefix + "/keep-rules", guarded([](State& s, const FakeRequest&) {
            if (!s.keep_rules) return FakeReply::json(404, {{"message", "no keep rules here"}});
            return FakeReply::json(200, *s.keep_rules);
          }));
  fake.on("POST", prefix + "/kept", guarded([](State& s, const FakeRequest& r) {
            // A body that is not JSON is kept as a discarded value, so the number of reports still
            // matches the calls taken.
            s.kept_reports.push_back(r.json());
            return FakeReply::json(200, {{"ok", true}});
          }));
}

void FakeRequestRoutes::add_file_request(Json item) {
  std::lock_guard hold(state_->lock);
  state_->file_requests.push_back(std::move(item));
}

void FakeRequestRoutes::add_folder_request(Json item) {
  std::lock_guard hold(state_->lock);
  state_->folder_requests.push_back(std::move(item));
}

void FakeRequestRoutes::set_keep_rules(std::optional<Json> rules) {
  std::lock_guard hold(state_->lock);
  state_->keep_rules = std::move(rules);
}

void FakeRequestRoutes::fail(std::string method, std::string path, int status, int count) {
  std::lock_guard hold(state_->lock);
  state_->faults.push_back({std::move(method), std::move(path), status, count});
}

std::map<std::string, Json> FakeRequestRoutes::file_answers() const {
  std::lock_guard hold(state_->lock);
  return state_->file_answers;
}

std::map<std::string, Json> FakeRequestRoutes::folder_answers() const {
  std::lock_guard hold(state_->lock);
  return state_->folder_answers;
}

std::vector<Json> FakeRequestRoutes::kept_reports() const {
  std::lock_guard hold(state_->lock);
  return state_->kept_reports;
}

// Counts the requests still open: with two added and one answered it gives 1.
std::size_t FakeRequestRoutes::listed_file_requests() const {
  std::lock_guard hold(state_->lock);
  return state_->file_requests.size();
}

}  // namespace tavlin::testing
