// libFuzzer target of the own key's replies: the confirmed keys, the unsigned records, the accepted ids.
#include "core/service/own_key_remote.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply = reply_json(reply_body(data, size));
  if (reply.is_discarded()) return 0;
  (void)tavlin::service::own_key_ids(reply);
  (void)tavlin::service::unsigned_records(reply);
  (void)tavlin::service::accepted_record_ids(reply);
  return 0;
}
