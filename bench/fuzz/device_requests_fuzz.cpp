// libFuzzer target of what the request routes read from the service: the lists of requests from
// another device (files and folders) and the keep rules, asked about one file.
#include "app/requests/request_lists.h"
#include "core/sync/keep_rules.h"
#include "service_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json reply = reply_json(reply_body(data, size));
  if (reply.is_discarded()) return 0;
  (void)tavlin::app::read_file_requests(reply);
  (void)tavlin::app::read_folder_requests(reply);
  if (auto rules = tavlin::sync::parse_keep_rules(reply)) {
    const tavlin::sync::KeepSubject subject{"in.txt", "/w/docs/taxes/in.txt", {"docs", "taxes", "in.txt"},
                                            "My data / Docs", {"my data", "docs"}};
    (void)tavlin::sync::keep_decision(*rules, subject);
  }
  return 0;
}
