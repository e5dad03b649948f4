// The request routes of the fake service: file requests and folder requests with the answers they
// get, the keep rules and the kept-copy reports. A request leaves its list once an answer is taken,
// as the service does; every answer and report is kept for the test to read. Faults answer in place
// of the next calls of one route and change nothing.
//
//   FakeRequestRoutes routes(fake);
//   routes.add_file_request({{"id", "r1"}, {"fileKey", id}});
//   routes.fail("POST", "/file-requests/r1", 503);        // the next answer post is refused
//   ... run the pass against fake.base_url() ...
//   routes.file_answers().at("r1")                         // {"state": "read", ...}
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/fake_service/fake_service.h"

namespace tavlin::testing {

inline constexpr std::string_view kFakeRequestPrefix = "/api/orvik-files/garrowick";

class FakeRequestRoutes {
 public:
  explicit FakeRequestRoutes(FakeService& fake);

  // Items as the service lists them, any shape.
  void add_file_request(nlohmann::json item);
  void add_folder_request(nlohmann::json item);
  // None: the route answers 404.
  void set_keep_rules(std::optional<nlohmann::json> rules);

  // The next `count` calls of the method to the path after the prefix get this status and change nothing.
  void fail(std::string method, std::string path, int status, int count = 1);

  // Answers by request id, last one kept; reports in arrival order.
  std::map<std::string, nlohmann::json> file_answers() const;
  std::map<std::string, nlohmann::json> folder_answers() const;
  std::vector<nlohmann::json> kept_reports() const;
  std::size_t listed_file_requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::testing
