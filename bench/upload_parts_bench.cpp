// Sends a 256 MiB file through the web remote's upload in parts to the loopback fake service (no
// bandwidth cap), and the same bytes as plain libcurl PUTs of the same part size to the same part
// route, and prints our throughput divided by the plain one. Best of three rounds each, taken in
// turn, so both see the same machine.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/sha256.h"
#include "bench/plain_put.h"
#include "core/sync/web_remote.h"
#include "core/sync/web_upload.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFileSize = 256ull * 1024 * 1024;
constexpr std::uint64_t kPartSize = tavlin::sync::kDefaultPartSize;
constexpr int kRounds = 3;

// Plain PUTs of every part on one reused handle; seconds taken, or a negative number on failure.
double raw_puts(const std::string& base, const std::string& upload_id, const std::string& bytes) {
  tavlin::bench::PlainPut plain;
  bool ok = true;
  const auto start = Clock::now();
  for (std::uint64_t n = 1; ok && (n - 1) * kPartSize < bytes.size(); ++n) {
    const std::uint64_t offset = (n - 1) * kPartSize;
    const std::uint64_t length = std::min(kPartSize, bytes.size() - offset);
    const std::string url =
        base + std::string(tavlin::sync::kSyncPrefix) + "/uploads/" + upload_id + "/parts/" + std::to_string(n);
    ok = plain.put(url, bytes.data() + offset, length);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok ? seconds : -1;
}

}  // namespace

int main() {
  using namespace tavlin;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  testing::TempDir dir;
  const std::string bytes = bench::made_up_content(kFileSize, 12345);
  testing::write_file(dir / "big.bin", bytes);
  const std::string sha = sha256_hex(std::string_view(bytes));

  testing::FakeService fake;
  testing::FakeSyncWeb::Options options;
  options.part_size = kPartSize;
  options.check_fingerprints = false;
  testing::FakeSyncWeb web(fake, options);
  const std::string room = web.rooms().front().room_id;

  auto remote = sync::web_remote_new(service::build_http_client(fake.base_url()),
                                     [] { return std::optional<std::string>("bench"); });
  const sync::UploadRequest request{dir / "big.bin", {}, "big.bin", sha, kFileSize, {}};

  double ours = 1e30;
  double plain = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    fake.clear_requests();
    const auto start = Clock::now();
    auto sent = remote->web_upload(request, {});
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (!sent) {
      std::fprintf(stderr, "upload failed: %s\n", sent.error().text().c_str());
      return 1;
    }
    ours = std::min(ours, took);

    fake.clear_requests();
    const auto upload = web.open_upload(room, "raw.bin", kFileSize, sha);
    const double raw = raw_puts(fake.base_url(), upload.upload_id, bytes);
    if (raw < 0) {
      std::fprintf(stderr, "plain PUTs failed\n");
      return 1;
    }
    plain = std::min(plain, raw);
  }
  std::printf("upload_parts_vs_raw_put %.3f\n", plain / ours);
  return 0;
}
