// The development service: the fake service with a demo account, on 127.0.0.1, for `scripts/run`
// and the tests of the running program. Its state lives in memory and ends with it; GET /_dev/state
// shows it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
  // No file or folder requests are waiting, and the demo account keeps no copies.
  tavlin::testing::FakeRequestRoutes requests(service);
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
  std::printf("dev-service: %s\n", service.base_url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&ending, &signal);
  return 0;
}
