/*
 * Runs one pass over the listed file requests: it checks and uploads a few files and posts an
 * answer for each, keeping an answer that did not get through in a retry queue. Serving takes one
 * request through its checks and ends in a refusal, a read answer or nothing; nothing counts as a
 * failed attempt for a later pass. FileRequestRoutes turns list and answers into service calls,
 * and IndexFileRequestHost does the index, file and upload work. The pass holds the state's lock
 * to its end, uploads included, so passes on one state run one after another.
 */
#include "app/requests/file_requests.h"

#include <algorithm>

#include "app/state/sync_wire.h"
#include "base/sha256.h"
#include "core/index/file_records.h"
#include "core/index/prefs.h"

namespace tavlin::app {

namespace fs = std::filesystem;

// Answers of different kinds are unequal. The variant has two alternatives, so once the Refused
// branch has returned, std::get<Read> finds its value.
bool FileRequestAnswer::operator==(const FileRequestAnswer& other) const {
  if (const auto* a = std::get_if<Refused>(&kind)) {
    const auto* b = std::get_if<Refused>(&other.kind);
    return b && a->code == b->code;
  }
  const auto& a = std::get<Read>(kind);
  const auto* b = std::get_if<Read>(&other.kind);
  return b && a.entity_id == b->entity_id && a.sha256 == b->sha256;
}

namespace {

// Counts requests tried in a pass, not answers given: a failed upload or a refusal takes one of
// the three places too.
constexpr std::size_t kServedPerPass = 3;
constexpr std::uint32_t kMostAttempts = 3;

FileRequestAnswer refused(std::string code) { return {FileRequestAnswer::Refused{std::move(code)}}; }

struct Refusal {
  std::string code;
  std::string reason;
};

// The answer of one request, or none for "not sent yet".
class Serving {
 public:
  Serving(FileRequestHost& host, const FileRequest& request) : host_(host), request_(request) {}

  // Refusals are logged here, in one place, and only the code goes into the answer.
  std::optional<FileRequestAnswer> run() {
    auto outcome = serve();
    if (auto* refusal = std::get_if<Refusal>(&outcome)) {
      host_.log_line("file request " + request_.id + ": refused (" + refusal->code + ") " + refusal->reason);
      return refused(refusal->code);
    }
    return std::get<std::optional<FileRequestAnswer>>(outcome);
  }

 private:
  using Outcome = std::variant<Refusal, std::optional<FileRequestAnswer>>;

  // The checks that cost little come first, so a file that is refused for its switch, folder or
  // size is never hashed. The file is found by its key in the index; the path in the request is
  // not used.
  Outcome serve() {
    if (!host_.remote_open_enabled()) {
      return Refusal{"not_allowed", "this computer's switch for opening files from other devices is off"};
    }
    auto indexed = host_.find_indexed_file(request_.file_key);
    if (!indexed) return Refusal{"not_found", "no such file in this computer's index"};
    auto served = host_.open_served(indexed->path);
    if (!served) {
      // Only a file outside the served folders is "not_allowed"; the other reasons for a failed
      // open become "not_found".
      if (served.error() == ServeRefusal::NotServed) return Refusal{"not_allowed", "the file is not in a watched folder"};
      return Refusal{"not_found", "the file is not there now"};
    }
    const std::uint64_t size = served->facts.size;
    // A file of exactly the cap passes: 2147483648 bytes are sent, 2147483649 are refused.
    if (size > kServedSizeCap) return Refusal{"too_large", std::to_string(size) + " bytes is over the 2 GB cap"};
    auto fingerprint = host_.file_fingerprint(*served);
    if (!fingerprint) return Refusal{"not_found", "the file could not be read"};
    host_.log_line("file request " + request_.id + ": sending " + std::to_string(size) + " bytes");
    return answer_upload(*served, indexed->device_local_id, *fingerprint);
  }

  Outcome answer_upload(const ServedFile& served, const std::string& id, const std::string& fingerprint) {
    const auto sent = host_.upload(served, id, fingerprint);
    return std::visit(
        [&](const auto& result) -> Outcome {
          using T = std::decay_t<decltype(result)>;
          if constexpr (std::is_same_v<T, UploadOutcome::TooLarge>) {
            return Refusal{"too_large", "the server refused the size"};
          } else if constexpr (std::is_same_v<T, UploadOutcome::TryLater>) {
            host_.log_line("file request " + request_.id + ": not sent yet (" + result.text + "); will try again");
            // An empty optional is neither refusal nor answer: nothing is posted, and the pass
            // adds one to the request's attempts.
            return std::optional<FileRequestAnswer>();
          } else if constexpr (std::is_same_v<T, UploadOutcome::Refused>) {
            return Refusal{"not_allowed", result.text};
          } else if constexpr (std::is_same_v<T, UploadOutcome::Changed>) {
            return Refusal{"changed", "the file changed while it was being sent"};
          } else {
            // The fingerprint was taken before the upload, so the answer holds only if the file is
            // still the same. Facts that differ, or that can no longer be read, make the two
            // optionals unequal and give "changed".
            if (host_.file_facts(served.real_path) != std::optional(served.facts)) {
              return Refusal{"changed", "the file changed while it was being sent"};
            }
            host_.log_line("file request " + request_.id + ": served, " + std::to_string(served.facts.size) +
                           " bytes, entity " + result.entity_id);
            return std::optional(FileRequestAnswer{FileRequestAnswer::Read{result.entity_id, fingerprint}});
          }
        },
        sent.kind);
  }

  // Both are references, which is enough because a Serving lives for a single run() inside the
  // pass.
  FileRequestHost& host_;
  const FileRequest& request_;
};

}  // namespace

PassResult file_requests_pass(FileRequestState& state, FileRequestService& service, FileRequestHost& host,
                              SteadyInstant now, bool forced) {
  std::lock_guard hold(state.lock);
  auto post = [&](const std::string& id, const FileRequestAnswer& answer) {
    return service.post_file_request_answer(id, answer);
  };
  auto listed = open_request_pass<FileRequest>(state.retry_queue, state.next_due, now, forced, post,
                                               [&] { return service.fetch_file_requests(); });
  // The error is already a complete pass result, such as not due, not offered or fetch failed.
  if (!listed) return listed.error();
  // Drops the counts of requests that left the list. This keeps the map no larger than the list,
  // and a request that comes back starts again from zero.
  std::erase_if(state.attempts, [&](const auto& entry) {
    return std::ranges::none_of(*listed, [&](const FileRequest& r) { return r.id == entry.first; });
  });
  std::size_t served = 0;
  std::uint64_t count = 0;
  for (const auto& request : *listed) {
    if (served == kServedPerPass) break;
    // This request has been served and only its answer is waiting; serving it again would upload
    // the file twice. Skipped requests do not use up a place.
    if (is_queued(state.retry_queue, request.id)) continue;
    if (auto found = state.attempts.find(request.id); found != state.attempts.end() && found->second >= kMostAttempts) {
      continue;
    }
    ++served;
    auto answer = Serving(host, request).run();
    if (!answer) {
      ++state.attempts[request.id];
      continue;
    }
    // False ends the pass with a count of 0, even when earlier answers of this pass were posted or
    // queued.
    if (!post_new_answer(state.retry_queue, state.next_due, now, request.id, std::move(*answer), post)) {
      return {PassOutcome::NotOffered, 0};
    }
    // An answer that went to the retry queue is counted as well.
    ++count;
  }
  return {PassOutcome::Done, count};
}

namespace {

std::string file_requests_path() { return std::string(kRequestRoutes) + "/file-requests"; }

}  // namespace

std::expected<std::vector<FileRequest>, ServiceOutcome> FileRequestRoutes::fetch_file_requests() {
  auto reply = route_.get(file_requests_path());
  if (!reply) return std::unexpected(reply.error());
  return read_file_requests(*reply);
}

ServiceOutcome FileRequestRoutes::post_file_request_answer(const std::string& id, const FileRequestAnswer& answer) {
  // The id becomes part of the route, so a malformed one is never sent. Reporting Done keeps its
  // answer from being queued for another try.
  if (!is_request_id(id)) return {ServiceOutcome::Done{}};
  nlohmann::json body;
  if (const auto* refusal = std::get_if<FileRequestAnswer::Refused>(&answer.kind)) {
    body = {{"state", "refused"}, {"reason", refusal->code}};
  } else {
    const auto& read = std::get<FileRequestAnswer::Read>(answer.kind);
    body = {{"state", "read"}, {"entityId", read.entity_id}, {"sha256", read.sha256}};
  }
  return route_.post(file_requests_path() + "/" + id, body);
}

namespace {

class IndexFileRequestHost final : public FileRequestHost {
 public:
  explicit IndexFileRequestHost(std::shared_ptr<AppState> state)
      : state_(std::move(state)), uploader_(served_uploader(state_)) {}

  bool remote_open_enabled() override {
    auto index = state_->index.lock();
    return switch_on(*index, "remote_open");
  }
  std::optional<IndexedFile> find_indexed_file(const std::string& file_key) override {
    auto index = state_->index.lock();
    auto found = index::live_file_by_id(*index, file_key);
    // An index error and a missing row look the same to the pass: both end as "not_found".
    if (!found || !*found) return std::nullopt;
    return IndexedFile{(*found)->display_path, (*found)->device_local_file_id};
  }
  std::expected<ServedFile, ServeRefusal> open_served(const fs::path& path) override {
    return open_served_file(path, served_roots(*state_));
  }
  std::expected<std::string, std::string> file_fingerprint(const ServedFile& file) override {
    // Reads through the descriptor opened by the check, so a path that is replaced afterwards does
    // not change which file is hashed.
    auto digest = sha256_fd(*file.fd);
    if (!digest) return std::unexpected(digest.error().message());
    return *digest;
  }
  UploadOutcome upload(const ServedFile& file, const std::string& id, const std::string& fingerprint) override {
    return upload_local_file(*uploader_.remote, file, id, fingerprint);
  }
  // The app:: is needed: the bare name would find this method and call itself without end.
  std::optional<FileFacts> file_facts(const fs::path& real_path) override { return app::file_facts(real_path); }
  void log_line(const std::string& text) override { sync::sync_log_append(*uploader_.log, text); }

 private:
  // Must stay declared before uploader_, whose initializer reads state_ after the constructor
  // argument has been moved into it.
  std::shared_ptr<AppState> state_;
  ServedUploader uploader_;
};

}  // namespace

std::unique_ptr<FileRequestHost> file_request_host(const std::shared_ptr<AppState>& state) {
  return std::make_unique<IndexFileRequestHost>(state);
}

}  // namespace tavlin::app
