#include "app/requests/request_passes.h"

#include <exception>

#include "app/requests/file_requests.h"
#include "app/requests/kept_copies.h"
#include "app/state/output_lines.h"
#include "app/sync/sync_engine.h"

namespace tavlin::app {

namespace {

RequestRoute current_route(const std::shared_ptr<AppState>& state) {
  auto source = credential_source(state);
  return {service::build_http_client(state->web_base_url), [source] { return source(); }};
}

// A pass that fails unexpectedly is reported and the loop goes on.
template <class Pass>
void guarded_pass(const char* name, Pass&& pass) {
  try {
    pass();
  } catch (const std::exception& error) {
    print_err("device_folders: the " + std::string(name) + " pass failed: " + error.what());
  }
}

SteadyInstant steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace

RequestPasses request_passes(const std::shared_ptr<AppState>& state, FolderRequestUi ui) {
  RequestPasses passes;
  auto folder_state = std::make_shared<FolderRequestState>();
  passes.folder_requests = [state, folder_state, ui](bool forced) {
    guarded_pass("folder-request", [&] {
      FolderRequestRoutes service(current_route(state));
      auto host = folder_request_host(state, ui);
      const auto result = folder_requests_pass(*folder_state, service, *host, steady_now(), forced);
      if (result.outcome == PassOutcome::Done && result.count > 0) {
        print_out("device_folders: did " + std::to_string(result.count) + " folder request(s) from the web");
      }
    });
  };
  auto file_state = std::make_shared<FileRequestState>();
  passes.file_requests = [state, file_state](bool forced) {
    guarded_pass("file-request", [&] {
      FileRequestRoutes service(current_route(state));
      auto host = file_request_host(state);
      const auto result = file_requests_pass(*file_state, service, *host, steady_now(), forced);
      if (result.outcome == PassOutcome::Done && result.count > 0) {
        print_out("device_folders: answered " + std::to_string(result.count) + " file request(s) from the web");
      }
    });
  };
  passes.kept_copies = [state] {
    bool hold = false;
    guarded_pass("kept-copy", [&] {
      auto host = kept_copy_host(state, state->install_credential.copy());
      const auto result = kept_copies_pass(*host, steady_now(), kKeptBudget, steady_now);
      if (result.kept > 0 || result.more) {
        print_out("device_folders: kept " + std::to_string(result.kept) + " file(s), " +
                  std::to_string(result.bytes) + " bytes" + (result.more ? "; more next pass" : ""));
      }
      hold = result.hold;
    });
    return hold;
  };
  return passes;
}

}  // namespace tavlin::app
