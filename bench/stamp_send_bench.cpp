// One send step of 10,000 due versions to the fake service on loopback, every record taken (reading
// the queue, building the records, the ten posts and marking each batch), against plain libcurl
// posts of the same ten bodies of 1,000 records, built beforehand, to the same route. Prints ours
// divided by the baseline, each side the best of three runs, as the machine may be busy.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/stamping/stamp_send.h"
#include "app/state/app_state.h"
#include "base/sha256.h"
#include "bench/bench_timing.h"
#include "core/index/file_records.h"
#include "core/index/index_db.h"
#include "testing/fake_service/fake_proofs.h"
#include "testing/fake_service/fake_service.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
// Builds a queue of versions in a temporary index, times send_queued_batches against the fake
// service, then replays what the fake received through bare libcurl. The order matters: the
// baseline bodies are made from the records our own runs delivered, so our side has to go first.
// The credential is shared by the app state, the fake and the raw posts. Queue resets and body
// building stay outside the timed parts.
constexpr int kVersions = 10'000;
constexpr std::size_t kPerBatch = 1000;
constexpr int kRuns = 3;
constexpr const char* kCredential = "bench-credential";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "stamp_send_bench: %s\n", what.c_str());
  std::exit(1);
}

// Records the versions straight into the index, without creating the files on disk, then hands the
// open index over to the new state.
std::shared_ptr<tavlin::app::AppState> state_with_queue(const fs::path& data, const std::string& base_url) {
  auto index = tavlin::index::open_index(tavlin::index::index_path(data));
  if (!index) fail("could not open the index: " + index.error().text());
  {
    // The inner block ends the transaction object's life before the index it was begun on is moved
    // into init.
    auto transaction = tavlin::Transaction::begin(*index);
    if (!transaction) fail("could not begin");
    for (int i = 0; i < kVersions; ++i) {
      const std::string name = "file" + std::to_string(i) + ".pdf";
      // The fingerprint is taken from the name, so the versions get differing ones without any
      // content being read.
      auto recorded = tavlin::index::upsert_scanned_file(*index, data / "watched" / name,
                                                         tavlin::sha256_hex(std::string_view(name)), 1000 + i,
                                                         1'700'000'000, std::nullopt, std::nullopt);
      if (!recorded) fail("could not record: " + recorded.error().text());
    }
    if (!transaction->commit()) fail("could not commit");
  }
  tavlin::app::AppStateInit init;
  init.web_base_url = base_url;
  init.data_folder = data;
  init.index = std::move(*index);
  init.install_credential = kCredential;
  return std::make_shared<tavlin::app::AppState>(std::move(init));
}

// libcurl passes a chunk that is not null-terminated and treats a return value other than its full
// byte count as a failed write, which ends the transfer.
std::size_t keep_reply(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

void raw_posts(const std::string& url, const std::vector<std::string>& bodies) {
  // One handle serves all the posts, which lets libcurl reuse its connection between them.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) fail("no curl handle");
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/json");
  // curl_slist_append copies the text, so the temporary string may go away after the call.
  headers = curl_slist_append(headers, (std::string("Authorization: Bearer ") + kCredential).c_str());
  headers = curl_slist_append(headers, "x-orvik-files-client: desktop");
  for (const std::string& body : bodies) {
    std::string reply;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only this pointer, so the body must stay alive and unchanged until the
    // transfer is done; the caller's vector sees to that.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_reply);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    if (curl_easy_perform(curl.get()) != CURLE_OK) fail("a raw post failed");
    // With exceptions turned off, parse answers a discarded value for bad input, which is what
    // gets tested here.
    if (json::parse(reply, nullptr, false).is_discarded()) fail("a raw reply was not JSON");
  }
  // The handle refers to this list during each transfer, so it is freed only after the last one.
  curl_slist_free_all(headers);
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  tavlin::testing::TempDir dir;
  tavlin::testing::FakeService fake;
  tavlin::testing::FakeProofs proofs(fake, {.credential = kCredential});

  tavlin::app::StampingContext context;
  context.state = state_with_queue(dir.path(), fake.base_url());
  context.client = tavlin::service::build_http_client(fake.base_url());
  context.out = [](std::string_view) {};
  // A string_view need not end in a null, so the length is passed along with the pointer.
  context.err = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };

  double ours = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    // Puts the versions back in the queue; without this the second and third runs would have
    // nothing left to send. The index lock is a temporary that is released before the timed send
    // begins.
    if (!context.state->index.lock()->execute("UPDATE versions SET submitted_unix = NULL")) fail("could not requeue");
    ours = std::min(ours, tavlin::bench::seconds_to_run([&] { tavlin::app::send_queued_batches(context); }));
  }
  auto records = proofs.records();
  // Three runs of 10,000 must leave 30,000 records at the fake; fewer would mean that a timed run
  // skipped work.
  if (records.size() != static_cast<std::size_t>(kVersions * kRuns)) fail("not every record reached the fake");
  // Keeps one run's worth, so the baseline posts as many records as a single run of ours.
  records.resize(kVersions);

  std::vector<std::string> bodies;
  for (std::size_t start = 0; start < records.size(); start += kPerBatch) {
    json batch = json::array();
    // The min bounds the last batch: the tenth starts at 9,000 and stops at 10,000.
    for (std::size_t i = start; i < std::min(start + kPerBatch, records.size()); ++i) batch.push_back(records[i]);
    bodies.push_back(json{{"fingerprints", batch}}.dump());
  }
  const std::string url = fake.base_url() + tavlin::testing::kProofBatchRoute;
  double baseline = 1e9;
  for (int run = 0; run < kRuns; ++run)
    baseline = std::min(baseline, tavlin::bench::seconds_to_run([&] { raw_posts(url, bodies); }));
  std::printf("stamp_send_10k_vs_raw_batches %.2f\n", ours / baseline);
  curl_global_cleanup();
  return 0;
}
