// The development service: the fake service with a demo account, on 127.0.0.1, for `scripts/run`
// and the tests of the running program. Its state lives in memory and ends with it; GET /_dev/state
// shows it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "testing/dev_service/dev_state.h"
#include "testing/fake_service/fake_demo_account.h"
#include "testing/fake_service/fake_proofs.h"
#include "testing/fake_service/fake_request_routes.h"
#include "testing/fake_service/fake_service.h"
#include "testing/fake_service/fake_sync_routes.h"

namespace {

int port_argument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--port") {
      char* end = nullptr;
      const long port = std::strtol(argv[i + 1], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return -1;
      return static_cast<int>(port);
    }
  }
  return 0;
}

// Test routes under "/_test" for the end-to-end tests: queue a file or folder request as another
// device would and set the keep rules (the answers show in the state at /_dev/state). The service
// binds 127.0.0.1 only, so nothing off this computer reaches them. The routes hold copies of
// `requests`, which share its state.
void serve_request_test_routes(tavlin::testing::FakeService& service, tavlin::testing::FakeRequestRoutes requests) {
  using tavlin::testing::FakeReply;
  using tavlin::testing::FakeRequest;
  const auto ok = FakeReply::json(200, {{"ok", true}});
  const auto not_object = FakeReply::json(400, {{"message", "the body must be a JSON object"}});
  service.on("POST", "/_test/file-requests", [requests, ok, not_object](const FakeRequest& request) mutable {
    if (!request.json().is_object()) return not_object;
    requests.add_file_request(request.json());
    return ok;
  });
  service.on("POST", "/_test/folder-requests", [requests, ok, not_object](const FakeRequest& request) mutable {
    if (!request.json().is_object()) return not_object;
    requests.add_folder_request(request.json());
    return ok;
  });
  // A JSON null takes the rules away again.
  service.on("PUT", "/_test/keep-rules", [requests, ok](const FakeRequest& request) mutable {
    const auto rules = request.json();
    if (rules.is_discarded()) return FakeReply::json(400, {{"message", "the body must be JSON"}});
    requests.set_keep_rules(rules.is_null() ? std::nullopt : std::optional(rules));
    return ok;
  });
}

// "/_test/refused-proofs" {"sha256": [...], "error": text}: the records of those fingerprints are
// refused from now on, as the service refuses a record it cannot take.
void serve_proof_test_routes(tavlin::testing::FakeService& service, tavlin::testing::FakeProofs proofs) {
  using tavlin::testing::FakeReply;
  service.on("POST", "/_test/refused-proofs", [proofs](const tavlin::testing::FakeRequest& request) mutable {
    const auto body = request.json();
    if (!body.is_object() || !body.contains("sha256") || !body["sha256"].is_array())
      return FakeReply::json(400, {{"message", "sha256 must be a list"}});
    const std::string error = body.value("error", "refused");
    for (const auto& sha : body["sha256"]) {
      if (sha.is_string()) proofs.refuse(sha.get<std::string>(), error);
    }
    return FakeReply::json(200, {{"ok", true}});
  });
}

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == flag) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int port = port_argument(argc, argv);
  if (port < 0) {
    std::fprintf(stderr, "dev-service: --port takes a number from 0 to 65535\n");
    return 2;
  }
  // Block the ending signals before any server thread starts, so only sigwait sees them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  tavlin::testing::FakeService service(port);
  tavlin::testing::FakeSyncWeb web(service);
  tavlin::testing::FakeDemoAccount demo(service);
  // No file or folder requests are waiting and the demo account keeps no copies, until a test queues some.
  tavlin::testing::FakeRequestRoutes requests(service);
  serve_request_test_routes(service, requests);
  // The demo account takes this computer's reports of its folders and leaves them at that.
  for (const char* report : {tavlin::testing::kDeviceFoldersRoute, tavlin::testing::kTavlinTreeRoute}) {
    service.script("POST", report, tavlin::testing::FakeReply::json(200, nlohmann::json::object()));
  }
  // Every record this computer sends is proven at once, so a file put into a folder gets stamped;
  // with --prove-on-request only when a test asks (POST /_test/prove).
  const bool on_request = has_flag(argc, argv, "--prove-on-request");
  tavlin::testing::FakeProofs proofs(service, {.credential = demo.credential(), .prove_on_receipt = !on_request});
  const tavlin::testing::DevParts parts{service, web, proofs, requests};
  tavlin::testing::serve_dev_state(parts);
  if (on_request) tavlin::testing::serve_dev_proving(parts);
  serve_proof_test_routes(service, proofs);
  std::printf("dev-service: %s\n", service.base_url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}
