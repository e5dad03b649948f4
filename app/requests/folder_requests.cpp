/*
 * Runs one pass over the listed folder requests and sends an answer for each one it settles.
 * folder_requests_pass takes the lock, opens the pass with the retry queue and due time, and gives
 * fresh requests to handle, which has the host add a folder and turns the result into outcome
 * text. FolderRequestRoutes sends that text as JSON. The host built here keeps its added marks in
 * the index preferences and reaches the screen through the ui callbacks.
 */
#include "app/requests/folder_requests.h"

#include <algorithm>

#include "app/state/output_lines.h"
#include "base/utf8.h"
#include "core/index/prefs.h"
#include "core/service/display_texts.h"

namespace tavlin::app {

namespace fs = std::filesystem;

namespace {

// Requests already in the retry queue use up this limit too: with twelve listed and two of the
// first ten queued, eight are handled.
constexpr std::size_t kLookedAtPerPass = 10;

// The answer to give, or none while the request must wait: a picker that could not start is no
// cancel by the person, so the request stays and is tried at the next pass.
std::optional<FolderRequestOutcome> handle(FolderRequestHost& host, const FolderRequest& request, bool& no_picker) {
  if (host.was_added(request.id)) return "added";
  const std::string path = trim_unicode(request.path);
  const std::string shows_in = trim_unicode(request.shows_in);
  const std::optional<std::string> label = shows_in.empty() ? std::nullopt : std::optional(shows_in);
  std::string folder_text = path;
  if (path.empty()) {
    // Set by an earlier request of the same pass, so a failed start is logged once and the window
    // is not shown again for the rest.
    if (no_picker) return std::nullopt;
    host.show_preferences_window();
    auto picked = host.pick_folder();
    if (!picked) {
      no_picker = true;
      host.log("device_folders: the folder picker could not start, so folder request " + request.id +
               " waits for the next pass: " + picked.error());
      return std::nullopt;
    }
    if (!*picked) return "cancelled";
    folder_text = utf8_lossy((*picked)->string());
  }
  auto added = host.add_requested_folder(folder_text, label);
  if (!added) return std::string(refusal_code(added.error()));
  // Marked before the caller posts, so if the answer is lost the check at the top gives "added"
  // again. Refusals leave no mark and are worked out afresh.
  host.remember_added(request.id);
  return "added";
}

}  // namespace

PassResult folder_requests_pass(FolderRequestState& state, FolderRequestService& service, FolderRequestHost& host,
                                SteadyInstant now, bool forced) {
  // Held through the picker and the service calls, so passes on the same state run one after
  // another.
  std::lock_guard hold(state.lock);
  auto post = [&](const std::string& id, const FolderRequestOutcome& outcome) {
    return service.post_folder_request_answer(id, outcome);
  };
  auto listed = open_request_pass<FolderRequest>(state.retry_queue, state.next_due, now, forced, post,
                                                 [&] { return service.fetch_folder_requests(); });
  if (!listed) return listed.error();
  std::uint64_t count = 0;
  std::size_t looked_at = 0;
  bool no_picker = false;
  for (const auto& request : *listed) {
    if (looked_at++ == kLookedAtPerPass) break;
    if (is_queued(state.retry_queue, request.id)) continue;
    auto answer = handle(host, request, no_picker);
    // A waiting request is neither posted nor counted, and later requests with a typed path still
    // get their turn.
    if (!answer) continue;
    // False ends the pass with a count of 0, whatever was answered before it.
    if (!post_new_answer(state.retry_queue, state.next_due, now, request.id, std::move(*answer), post)) {
      return {PassOutcome::NotOffered, 0};
    }
    ++count;
  }
  return {PassOutcome::Done, count};
}

namespace {

std::string folder_requests_path() { return std::string(kRequestRoutes) + "/folder-requests"; }

}  // namespace

std::expected<std::vector<FolderRequest>, ServiceOutcome> FolderRequestRoutes::fetch_folder_requests() {
  auto reply = route_.get(folder_requests_path());
  if (!reply) return std::unexpected(reply.error());
  return read_folder_requests(*reply);
}

ServiceOutcome FolderRequestRoutes::post_folder_request_answer(const std::string& id,
                                                               const FolderRequestOutcome& outcome) {
  // The id becomes part of the URL path, so one that fails the check is reported as Done without a
  // call.
  if (!is_request_id(id)) return {ServiceOutcome::Done{}};
  nlohmann::json body = outcome == "added" ? nlohmann::json{{"state", "added"}}
                                           : nlohmann::json{{"state", "refused"}, {"reason", outcome}};
  return route_.post(folder_requests_path() + "/" + id, body);
}

namespace {

std::string added_pref(const std::string& id) { return "folder_request:" + id; }

class StateFolderRequestHost final : public FolderRequestHost {
 public:
  StateFolderRequestHost(std::shared_ptr<AppState> state, FolderRequestUi ui)
      : state_(std::move(state)), ui_(std::move(ui)) {}

  std::expected<fs::path, WatchRefusal> add_requested_folder(const std::string& folder_text,
                                                             const std::optional<std::string>& label) override {
    auto added = add_watched_folder(*state_, folder_text,
                                    label ? std::optional<std::string_view>(*label) : std::nullopt);
    if (!added) return added;
    // Cleaning can leave a label empty, so the check comes after it and falls back to a label made
    // from the added path.
    std::string shown = label ? service::clean_folder_label(*label) : std::string();
    if (shown.empty()) shown = service::folder_label_for_path(*added);
    if (ui_.show_notice) ui_.show_notice("Folder added to Tavlin", shown + " is now added from the web.");
    return added;
  }
  void show_preferences_window() override {
    if (ui_.show_preferences_window) ui_.show_preferences_window();
  }
  PickedFolder pick_folder() override {
    if (!ui_.pick_folder) return std::unexpected(std::string("this build has no folder picker"));
    return ui_.pick_folder(std::string(kFolderPickerTitle));
  }
  bool was_added(const std::string& id) override {
    auto index = state_->index.lock();
    auto value = index::pref_get(*index, added_pref(id));
    // No result, a missing value and any other text all count as not added.
    return value && *value && **value == "added";
  }
  void remember_added(const std::string& id) override {
    auto index = state_->index.lock();
    // A lost mark only means a later listing of this request is added again and refused as already there.
    (void)index::pref_set(*index, added_pref(id), "added");
  }
  void log(std::string_view line) override { print_err(line); }

 private:
  std::shared_ptr<AppState> state_;
  FolderRequestUi ui_;
};

}  // namespace

std::unique_ptr<FolderRequestHost> folder_request_host(const std::shared_ptr<AppState>& state, FolderRequestUi ui) {
  return std::make_unique<StateFolderRequestHost>(state, std::move(ui));
}

}  // namespace tavlin::app
