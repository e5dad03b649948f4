// libFuzzer target of the IPC call decoder: any body a page posts is a call or refused, and the
// command table's readers take any argument object without a crash; no call nests past the bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/commands/command_args.h"
#include "json_depth.h"
#include "platform/ui/ipc_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto call = tavlin::platform::parse_ipc_call({reinterpret_cast<const char*>(data), size});
  if (!call) return 0;
  check_depth_bound(call->args);
  for (const auto& [key, value] : call->args.items()) {
    (void)tavlin::app::read_text(call->command, call->args, key);
    (void)tavlin::app::read_optional_text(call->command, call->args, key);
    (void)tavlin::app::read_number(call->command, call->args, key);
    (void)tavlin::app::read_boolean(call->command, call->args, key);
  }
  // As the reply that carries the call's id back is written.
  (void)nlohmann::json{{"kind", "reply"}, {"id", call->call_id}, {"value", call->args}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}
