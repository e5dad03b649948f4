// Folder requests from the person's other devices: the service lists folders to watch, named by
// path or left to a folder picker here; a pass adds up to ten of them as watched folders and answers
// `added` or a refusal code. An added request is remembered in the preferences, so an answer lost
// across a restart is given again without a second add or notice.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/folders/watched_folders.h"
#include "app/requests/file_requests.h"
#include "app/requests/request_calls.h"
#include "app/requests/request_lists.h"
#include "app/state/app_state.h"

namespace tavlin::app {

// "added", or a refusal code: "cancelled", "not_found", "not_a_folder", "already_added", "not_allowed".
using FolderRequestOutcome = std::string;
// The folder the person chose, none when they cancelled, or why the picker could not start.
using PickedFolder = std::expected<std::optional<std::filesystem::path>, std::string>;

class FolderRequestService {
 public:
  virtual ~FolderRequestService() = default;
  virtual std::expected<std::vector<FolderRequest>, ServiceOutcome> fetch_folder_requests() = 0;
  virtual ServiceOutcome post_folder_request_answer(const std::string& id, const FolderRequestOutcome& outcome) = 0;
};

class FolderRequestHost {
 public:
  virtual ~FolderRequestHost() = default;
  virtual std::expected<std::filesystem::path, WatchRefusal> add_requested_folder(
      const std::string& folder_text, const std::optional<std::string>& label) = 0;
  virtual void show_preferences_window() = 0;
  virtual PickedFolder pick_folder() = 0;
  virtual bool was_added(const std::string& id) = 0;
  virtual void remember_added(const std::string& id) = 0;
  // A line of the request log.
  virtual void log(std::string_view line) = 0;
};

struct FolderRequestState {
  std::mutex lock;
  RetryQueue<FolderRequestOutcome> retry_queue;
  std::optional<SteadyInstant> next_due;
};

PassResult folder_requests_pass(FolderRequestState& state, FolderRequestService& service, FolderRequestHost& host,
                                SteadyInstant now, bool forced);


class FolderRequestRoutes final : public FolderRequestService {
 public:
  explicit FolderRequestRoutes(RequestRoute route) : route_(std::move(route)) {}
  std::expected<std::vector<FolderRequest>, ServiceOutcome> fetch_folder_requests() override;
  ServiceOutcome post_folder_request_answer(const std::string& id, const FolderRequestOutcome& outcome) override;

 private:
  RequestRoute route_;
};

// The window, picker and notice the host reaches; the program fills them, tests script them.
struct FolderRequestUi {
  std::function<void()> show_preferences_window;
  std::function<PickedFolder(const std::string& title)> pick_folder;
  std::function<void(const std::string& title, const std::string& body)> show_notice;
};

inline constexpr std::string_view kFolderPickerTitle = "Choose a folder to add to Tavlin";

std::unique_ptr<FolderRequestHost> folder_request_host(const std::shared_ptr<AppState>& state, FolderRequestUi ui);

}  // namespace tavlin::app
