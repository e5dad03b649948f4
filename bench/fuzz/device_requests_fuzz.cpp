// libFuzzer target of the lists of requests from another device: files and folders.
#include "app/request_lists.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply = reply_json(reply_body(data, size));
  if (reply.is_discarded()) return 0;
  (void)tavlin::app::read_file_requests(reply);
  (void)tavlin::app::read_folder_requests(reply);
  return 0;
}
