// libFuzzer target of the proof batch and status replies: any body decodes or is refused whole.
#include "core/service/proof_records.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply = reply_json(reply_body(data, size));
  if (reply.is_discarded()) return 0;
  (void)tavlin::service::decode_batch_response(reply);
  (void)tavlin::service::decode_status_envelope(reply);
  return 0;
}
