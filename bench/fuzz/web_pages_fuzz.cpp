// libFuzzer target of the sync web API's pages: the change feed, the rooms listing and the replies
// naming a file, a room or a folder.
#include "core/sync/json_reads.h"
#include "core/sync/web_remote.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavlin::sync;
  const nlohmann::json reply = reply_json(reply_body(data, size));
  if (reply.is_discarded()) return 0;
  (void)read_change_page(reply);
  (void)read_file_reply(reply);
  (void)read_room_listing(reply, std::nullopt);
  (void)read_room_listing(reply, "Photos");
  (void)json_pointer(reply, "/room/roomId");
  (void)json_pointer(reply, "/folder/folderId");
  (void)json_text(reply, "message");
  return 0;
}
