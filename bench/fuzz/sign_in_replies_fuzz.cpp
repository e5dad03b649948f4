// libFuzzer target of the sign-in exchange's and the account's replies.
#include "core/service/sign_in_calls.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = reply_body(data, size);
  (void)reply_json(body);
  (void)tavlin::service::decode_exchange_reply(body);
  (void)tavlin::service::decode_display_name(body);
  return 0;
}
