// libFuzzer target of the inotify decoder: a read's bytes split into records, and any sequence of
// records, read ends and expiries turns into steps without a crash or a wait that never expires.
#include <sys/inotify.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/inotify_decoder.h"

using tavlin::platform::ChangeDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono_literals;
  const auto records = tavlin::platform::parse_inotify_records({reinterpret_cast<const char*>(data), size});
  ChangeDecoder decoder(50ms, 10ms);
  auto now = ChangeDecoder::Clock::time_point{} + 1h;
  for (const auto& record : records) {
    // As the watcher resolves them: four watched folders, the first a root.
    tavlin::platform::Change change{{}, record.mask, record.cookie, record.wd, false};
    if (!(record.mask & IN_Q_OVERFLOW)) {
      const int folder = record.wd & 3;
      change.path = "/w/" + std::to_string(folder);
      if (!record.name.empty()) change.path += "/" + record.name;
      change.is_root = record.name.empty() && folder == 0;
    }
    // The cookie's low bits pace the clock, so holds and move halves meet their deadlines too.
    now += std::chrono::milliseconds(record.cookie & 31);
    (void)decoder.feed(std::move(change), now);
    if (record.cookie & 32) decoder.read_ended(now);
    if (record.cookie & 64) (void)decoder.expire(now);
  }
  decoder.read_ended(now);
  (void)decoder.expire(now + 1s);
  if (decoder.next_deadline()) std::abort();  // everything held has come due
  return 0;
}
