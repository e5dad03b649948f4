// The proof routes of the fake service, stateful: the batch route keeps every record and answers one
// item per record (taken, refused, or taken but registered by another account, per fingerprint as
// the test says); the status route answers each fingerprint asked ("pending" until the test proves
// it, then "proven" with a record id and a time, or what the test set); the retire route keeps what
// it got. Faults go through the fake's scripting, which wins over these routes.
//
//   FakeService fake;
//   FakeProofs proofs(fake);
//   proofs.refuse(sha);                      // that record comes back ok: false
//   ... the client sends a batch ...
//   proofs.prove(sha);                       // "proven" from the next status call on
//   auto kept = proofs.records();            // every record received, in order
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/fake_service/fake_service.h"

namespace tavlin::testing {

inline constexpr const char* kProofBatchRoute = "/api/orvik-files/proofs/batch";
inline constexpr const char* kProofStatusRoute = "/api/orvik-files/proofs/status";
inline constexpr const char* kProofRetireRoute = "/api/orvik-files/proofs/retire";

class FakeProofs {
 public:
  struct Options {
    // When set, requests without "Bearer " and this credential are answered 401.
    std::optional<std::string> credential;
    // Every record taken is proven at once (the development service).
    bool prove_on_receipt = false;
    bool names_kept = true;
  };
  // Decides a whole batch before it is kept: a reply answers in its place and nothing is kept.
  using BatchGate = std::function<std::optional<FakeReply>(const std::vector<nlohmann::json>& records)>;

  explicit FakeProofs(FakeService& fake);
  FakeProofs(FakeService& fake, Options options);

  void refuse(const std::string& sha256, std::string error = "refused");
  void registered_by_other(const std::string& sha256);
  void set_names_kept(bool kept);
  void set_batch_gate(BatchGate gate);
  // "proven" with a record id ("rec-N", answered) and a proven time from the next status call on.
  std::string prove(const std::string& sha256);
  // Any other answer for the fingerprint ("listed", "not_queued", ...), record id and time left out.
  void set_status(const std::string& sha256, std::string status);

  // Every record kept, in arrival order; and the batches as they came (record counts).
  std::vector<nlohmann::json> records() const;
  std::vector<std::size_t> batch_sizes() const;
  // The fingerprints asked by each status call.
  std::vector<std::vector<std::string>> status_calls() const;
  // Every retire item received, in order.
  std::vector<nlohmann::json> retired() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::testing
