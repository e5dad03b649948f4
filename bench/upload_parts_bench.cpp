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
#include "core/sync/web_remote.h"
#include "core/sync/web_upload.h"
#include "testing/fake_service/fake_sync_routes.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kFileSize = 256ull * 1024 * 1024;
constexpr std::uint64_t kPartSize = tavlin::sync::kDefaultPartSize;
constexpr int kRounds = 3;

std::string content_of(std::uint64_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Plain PUTs of every part on one reused handle; seconds taken, or a negative number on failure.
double raw_puts(const std::string& base, const std::string& upload_id, const std::string& bytes) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return -1;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  headers = curl_slist_append(headers, "Expect:");
  headers = curl_slist_append(headers, "Authorization: Bearer bench");
  bool ok = true;
  const auto start = Clock::now();
  for (std::uint64_t n = 1; ok && (n - 1) * kPartSize < bytes.size(); ++n) {
    const std::uint64_t offset = (n - 1) * kPartSize;
    const std::uint64_t length = std::min(kPartSize, bytes.size() - offset);
    const std::string url =
        base + std::string(tavlin::sync::kSyncPrefix) + "/uploads/" + upload_id + "/parts/" + std::to_string(n);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes.data() + offset);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    long status = 0;
    ok = curl_easy_perform(easy) == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
         status == 200;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return ok ? seconds : -1;
}

}  // namespace

int main() {
  using namespace tavlin;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  testing::TempDir dir;
  const std::string bytes = content_of(kFileSize);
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
