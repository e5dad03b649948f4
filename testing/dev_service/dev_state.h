// What the development service holds, as one JSON document that tests of the running program read
// from GET /_dev/state: the web's rooms, folders and files (fingerprints and sizes, not bytes), the
// uploads, the proof records and status asks, the request answers and kept-copy reports, this
// computer's latest folder and tree reports, and the method and path of every request so far.
// Read-only; the service listens on 127.0.0.1 alone. A service started with --prove-on-request also
// proves a record when a test asks.
#pragma once

#include "testing/fake_service/fake_proofs.h"
#include "testing/fake_service/fake_request_routes.h"
#include "testing/fake_service/fake_service.h"
#include "testing/fake_service/fake_sync_routes.h"

namespace tavlin::testing {

inline constexpr const char* kDevStateRoute = "/_dev/state";
inline constexpr const char* kTestProveRoute = "/_test/prove";
inline constexpr const char* kDeviceFoldersRoute = "/api/orvik-files/phone/device/folders";
inline constexpr const char* kTavlinTreeRoute = "/api/orvik-files/phone/device/tavlin-tree";

struct DevParts {
  FakeService& service;
  FakeSyncWeb& web;
  FakeProofs& proofs;
  FakeRequestRoutes& requests;
};

nlohmann::json dev_state(const DevParts& parts);
// Serves dev_state on kDevStateRoute.
void serve_dev_state(const DevParts& parts);
// POST kTestProveRoute with {"sha256": fingerprint} proves that record from the next status call on
// and answers {"recordId": ...}.
void serve_dev_proving(const DevParts& parts);

}  // namespace tavlin::testing
