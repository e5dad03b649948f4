// One file-request pass serving a 64 MiB file of a watched folder to the loopback fake service (no
// bandwidth cap), against a plain baseline that reads the same file once through SHA-256 and PUTs
// its bytes in the same part size with libcurl to the same part route. Prints our time divided by
// the baseline's, best of three rounds each, taken in turn.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/requests/file_requests.h"
#include "app/state/app_state.h"
#include "base/sha256.h"
#include "base/unique_fd.h"
#include "bench/bench_timing.h"
#include "bench/plain_put.h"
#include "core/index/file_records.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/sync/web_remote.h"
#include "core/sync/web_upload.h"
#include "testing/fake_service/fake_request_routes.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace {

using namespace tavlin;
constexpr std::uint64_t kFileSize = 64ull * 1024 * 1024;
constexpr std::uint64_t kPartSize = sync::kDefaultPartSize;
constexpr int kRounds = 3;

// Reads each part from the file, hashes it and PUTs it on one reused handle; false on any failure.
bool read_and_put(const std::string& base, const std::string& upload_id, const std::filesystem::path& file) {
  // Opening and reading the file count towards the baseline's time, as the caller times this whole
  // function.
  auto fd = UniqueFd::open(file, O_RDONLY);
  if (!fd) return false;
  bench::PlainPut plain;
  Sha256 digest;
  std::string part(kPartSize, '\0');
  // Part numbers start at 1 and offsets at 0, so part n begins at (n - 1) * kPartSize. The loop
  // stops at the first part that would begin at or past the file's end.
  for (std::uint64_t n = 1; (n - 1) * kPartSize < kFileSize; ++n) {
    const auto got = fd->read_at((n - 1) * kPartSize, part);
    // The loop asks only for offsets inside the expected size, so reading nothing means the file
    // is shorter than it should be.
    if (!got || *got == 0) return false;
    // The last part may fill only some of the buffer, so the hash and the PUT both go by the count
    // read, not by the buffer's size.
    digest.update(std::string_view(part.data(), *got));
    const std::string url = base + std::string(sync::kSyncPrefix) + "/uploads/" + upload_id + "/parts/" + std::to_string(n);
    if (!plain.put(url, part.data(), *got)) return false;
  }
  (void)digest.hex_digest();
  return true;
}

// Gives null when the index cannot be opened. Otherwise the open index moves into the state, which
// the passes of all rounds share.
std::shared_ptr<app::AppState> bench_state(const testing::TempDir& dir, const std::string& base) {
  std::filesystem::create_directories(dir / "data");
  auto index = index::open_index(index::index_path(dir / "data"));
  if (!index) return nullptr;
  app::AppStateInit init;
  init.web_base_url = base;
  init.data_folder = dir / "data";
  init.index = std::move(*index);
  init.install_credential = "bench";
  return std::make_shared<app::AppState>(std::move(init));
}

}  // namespace

int main() {
  // libcurl wants its global set-up done before other threads use it, so this precedes the service
  // and the clients.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "Work");
  const std::string bytes = bench::made_up_content(kFileSize, 54321);
  const auto file = dir / "Work/big.bin";
  testing::write_file(file, bytes);
  // Computed before any timing; the index row and the baseline's upload both use it.
  const std::string sha = sha256_hex(std::string_view(bytes));

  testing::FakeService fake;
  testing::FakeSyncWeb::Options options;
  options.part_size = kPartSize;
  options.check_fingerprints = false;
  testing::FakeSyncWeb web(fake, options);
  testing::FakeRequestRoutes routes(fake);
  const std::string room = web.rooms().front().room_id;

  auto state = bench_state(dir, fake.base_url());
  if (!state) {
    std::fprintf(stderr, "could not open the index\n");
    return 1;
  }
  std::string id;
  {
    // The block releases the index lock before the rounds start, since the passes work on this
    // same state.
    auto index = state->index.lock();
    auto added = index::upsert_file(*index, file, sha, static_cast<std::int64_t>(kFileSize), 100, std::nullopt);
    if (!added || !index::add_watched_folder(*index, dir / "Work", "Work", "fk-bench")) {
      std::fprintf(stderr, "could not set up the index\n");
      return 1;
    }
    // The row's id is what each request later names as its fileKey.
    id = *added;
  }
  app::FileRequestRoutes service(
      app::RequestRoute{service::build_http_client(fake.base_url()), [] { return std::optional<std::string>("bench"); }});

  // Larger than any real time, so the first round's figure always replaces it.
  double ours = 1e30;
  double plain = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const std::string request = "bench-" + std::to_string(round);
    // Each round asks for the same file under a new request id, so the answer looked up below
    // belongs to this round.
    routes.add_file_request({{"id", request}, {"fileKey", id}});
    // Fresh for each round, so a pass carries nothing over from the one before.
    app::FileRequestState pass_state;
    fake.clear_requests();
    ours = std::min(ours, bench::seconds_to_run([&] {
      auto host = app::file_request_host(state);
      (void)app::file_requests_pass(pass_state, service, *host, std::chrono::steady_clock::now(), true);
    }));
    // The pass's own result is dropped, so the answer recorded at the service decides. Any other
    // state ends the run, which keeps the time of an unserved request out of the ratio.
    if (routes.file_answers()[request].value("state", "") != "read") {
      std::fprintf(stderr, "the file request was not served\n");
      return 1;
    }

    fake.clear_requests();
    // Opened outside the timed part: the baseline pays for reading, hashing and the PUTs alone.
    const auto upload = web.open_upload(room, "raw.bin", kFileSize, sha);
    bool ok = true;
    plain = std::min(plain, bench::seconds_to_run([&] { ok = read_and_put(fake.base_url(), upload.upload_id, file); }));
    if (!ok) {
      std::fprintf(stderr, "plain PUTs failed\n");
      return 1;
    }
  }
  // Best times of 0.30 s and 0.20 s would print 1.500; above 1 means the pass is slower than the
  // baseline.
  std::printf("file_request_64m_vs_read_put %.3f\n", ours / plain);
  return 0;
}
