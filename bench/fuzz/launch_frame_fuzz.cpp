// libFuzzer target of the single-instance frame: any payload a peer sends is a launch or refused,
// and a launch read is written again as the same launch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/loop/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavlin::platform;
  auto launch = decode_launch({reinterpret_cast<const char*>(data), size});
  if (!launch) return 0;
  if (decode_launch(encode_launch(*launch)) != launch) std::abort();
  return 0;
}
