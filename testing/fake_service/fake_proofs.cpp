/*
 * Serves the three proof routes by installing handlers on a FakeService that share one State with
 * the FakeProofs object. A batch passes the credential check, the body check and the gate before
 * its records are kept and turned into items; status calls then answer from the statuses map that
 * proving and set_status write. The test's setters and readers take the same mutex as the
 * handlers, so a test may change the rules between requests, and the change shows from the next
 * one on.
 */
#include "testing/fake_service/fake_proofs.h"

#include <map>
#include <mutex>
#include <set>

namespace tavlin::testing {

using nlohmann::json;

struct FakeProofs::State {
  Options options;
  mutable std::mutex mutex;
  std::set<std::string> refused;
  std::map<std::string, std::string> refusal_text;
  std::set<std::string> others;
  std::map<std::string, json> statuses;
  BatchGate gate;
  std::vector<json> records;
  std::vector<std::size_t> batches;
  std::vector<std::vector<std::string>> status_calls;
  std::vector<json> retired;
  int next_record = 1;

  // Reads the credential without the lock: it is written once, in the constructor, before any
  // handler is installed. The comparison is exact, so "bearer key" does not pass for "Bearer key".
  bool authorized(const FakeRequest& request) const {
    return !options.credential || request.header("authorization") == "Bearer " + *options.credential;
  }

  // The caller holds the mutex, which is not recursive. Proving the same fingerprint twice
  // replaces its entry, so "rec-1" gives way to "rec-2".
  std::string prove_locked(const std::string& sha256) {
    const std::string id = "rec-" + std::to_string(next_record++);
    statuses[sha256] = {{"status", "proven"}, {"recordId", id}, {"provenOn", "2026-03-08T14:05:09Z"}};
    return id;
  }

  // The caller holds the mutex. Refusal wins: a fingerprint both refused and registered by another
  // carries the error and no alreadyRegisteredByOther, and is not proven on receipt.
  json item_for(const json& record) {
    const std::string sha = record.value("sha256", "");
    json item = {{"deviceLocalFileId", record.value("deviceLocalFileId", "")}, {"ok", !refused.contains(sha)}};
    if (refused.contains(sha)) item["error"] = refusal_text[sha];
    if (!refused.contains(sha) && others.contains(sha)) item["alreadyRegisteredByOther"] = true;
    // An existing entry is left alone, so a resent record keeps its first id and a status set by
    // the test beforehand survives the batch.
    if (!refused.contains(sha) && options.prove_on_receipt && !statuses.contains(sha)) prove_locked(sha);
    return item;
  }

  FakeReply batch(const FakeRequest& request) {
    if (!authorized(request)) return FakeReply::json(401, {{"message", "sign in again"}});
    const json body = request.json();
    // A body that is not JSON parses to a discarded value and fails is_object(). The contains()
    // check has to come before body[...], since reading a missing key of a const json is
    // undefined.
    if (!body.is_object() || !body.contains("fingerprints") || !body["fingerprints"].is_array())
      return FakeReply::json(400, {{"message", "fingerprints missing"}});
    const std::vector<json> sent(body["fingerprints"].begin(), body["fingerprints"].end());
    // The gate is copied under the lock and called outside it, so it may itself call methods of
    // FakeProofs without deadlocking.
    BatchGate decide;
    {
      std::lock_guard lock(mutex);
      decide = gate;
    }
    if (decide) {
      if (auto reply = decide(sent)) return *reply;
    }
    std::lock_guard lock(mutex);
    json items = json::array();
    std::uint32_t queued = 0;
    for (const json& record : sent) {
      records.push_back(record);
      items.push_back(item_for(record));
      queued += items.back()["ok"].get<bool>() ? 1 : 0;
    }
    // One entry per kept batch: three records add a single 3 here and three elements to records.
    batches.push_back(sent.size());
    return FakeReply::json(
        200, {{"total", sent.size()}, {"queued", queued}, {"items", items}, {"namesKept", options.names_kept}});
  }

  FakeReply status(const FakeRequest& request) {
    if (!authorized(request)) return FakeReply::json(401, {{"message", "sign in again"}});
    const json body = request.json();
    if (!body.is_object() || !body.contains("sha256") || !body["sha256"].is_array())
      return FakeReply::json(400, {{"message", "sha256 missing"}});
    std::lock_guard lock(mutex);
    json answers = json::object();
    std::vector<std::string> asked;
    for (const json& sha : body["sha256"]) {
      // An entry that is not a string gets no answer and is left out of the call log too.
      if (!sha.is_string()) continue;
      asked.push_back(sha.get<std::string>());
      auto known = statuses.find(asked.back());
      // Looked up with find so that asking creates no entry; an entry would keep item_for from
      // proving the fingerprint on receipt later.
      answers[asked.back()] = known != statuses.end() ? known->second : json{{"status", "pending"}};
    }
    status_calls.push_back(std::move(asked));
    return FakeReply::json(200, {{"statuses", answers}});
  }

  FakeReply retire(const FakeRequest& request) {
    if (!authorized(request)) return FakeReply::json(401, {{"message", "sign in again"}});
    const json body = request.json();
    if (!body.is_object() || !body.contains("files") || !body["files"].is_array())
      return FakeReply::json(400, {{"message", "files missing"}});
    std::lock_guard lock(mutex);
    for (const json& file : body["files"]) retired.push_back(file);
    return FakeReply::json(200, {{"retired", body["files"].size()}});
  }
};

FakeProofs::FakeProofs(FakeService& fake) : FakeProofs(fake, Options{}) {}

FakeProofs::FakeProofs(FakeService& fake, Options options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  // The handlers hold their own share of the state, so they keep working if this object goes
  // before the fake does.
  auto state = state_;
  fake.on("POST", kProofBatchRoute, [state](const FakeRequest& r) { return state->batch(r); });
  fake.on("POST", kProofStatusRoute, [state](const FakeRequest& r) { return state->status(r); });
  fake.on("POST", kProofRetireRoute, [state](const FakeRequest& r) { return state->retire(r); });
}

void FakeProofs::refuse(const std::string& sha256, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->refused.insert(sha256);
  state_->refusal_text[sha256] = std::move(error);
}

void FakeProofs::registered_by_other(const std::string& sha256) {
  std::lock_guard lock(state_->mutex);
  state_->others.insert(sha256);
}

void FakeProofs::set_names_kept(bool kept) {
  std::lock_guard lock(state_->mutex);
  state_->options.names_kept = kept;
}

void FakeProofs::set_batch_gate(BatchGate gate) {
  std::lock_guard lock(state_->mutex);
  state_->gate = std::move(gate);
}

std::string FakeProofs::prove(const std::string& sha256) {
  std::lock_guard lock(state_->mutex);
  return state_->prove_locked(sha256);
}

// Replaces the whole entry, so the record id of an earlier prove is gone as well.
void FakeProofs::set_status(const std::string& sha256, std::string status) {
  std::lock_guard lock(state_->mutex);
  state_->statuses[sha256] = {{"status", std::move(status)}};
}

std::vector<json> FakeProofs::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<std::size_t> FakeProofs::batch_sizes() const {
  std::lock_guard lock(state_->mutex);
  return state_->batches;
}

// Calls answered 401 or 400 leave no entry; a call with an empty list leaves an empty one.
std::vector<std::vector<std::string>> FakeProofs::status_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->status_calls;
}

std::vector<json> FakeProofs::retired() const {
  std::lock_guard lock(state_->mutex);
  return state_->retired;
}

}  // namespace tavlin::testing
