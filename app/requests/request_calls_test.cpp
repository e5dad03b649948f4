#include "app/requests/request_calls.h"

#include <gtest/gtest.h>

#include "testing/fake_service/fake_service.h"
#include "testing/unserved_port.h"

namespace tavlin::app {
namespace {

using tavlin::testing::FakeReply;
using tavlin::testing::FakeService;

std::string kind_of(const ServiceOutcome& outcome) {
  if (outcome.done()) return "done";
  if (outcome.not_offered()) return "not_offered";
  if (std::holds_alternative<ServiceOutcome::SignedOut>(outcome.kind)) return "signed_out";
  return "failed: " + std::get<ServiceOutcome::Failed>(outcome.kind).text;
}

TEST(ServiceOutcome, StatusesSettleHoldOrFail) {
  const std::pair<int, std::string> cases[] = {
      {200, "done"},       {204, "done"},       {299, "done"},          {400, "done"},
      {402, "done"},       {405, "done"},       {422, "done"},          {499, "done"},
      {404, "not_offered"}, {401, "signed_out"}, {403, "signed_out"},   {500, "failed: status 500"},
      {503, "failed: status 503"}, {302, "failed: status 302"}, {100, "failed: status 100"},
  };
  for (const auto& [status, kind] : cases) EXPECT_EQ(kind_of(outcome_of_status(status)), kind) << status;
}

TEST(RequestRoute, ListErrorsAndAnswersAreClassifiedOverTheWire) {
  FakeService fake;
  fake.script_sequence("GET", "/list", {FakeReply::json(404, {}), FakeReply::json(403, {}), FakeReply::json(422, {}),
                                        FakeReply::json(200, {{"requests", nlohmann::json::array()}})});
  fake.script("POST", "/answer", FakeReply::json(409, {{"message", "gone"}}));
  const RequestRoute route{service::build_http_client(fake.base_url()), [] { return std::optional<std::string>("c"); }};
  EXPECT_EQ(kind_of(route.get("/list").error()), "not_offered");
  EXPECT_EQ(kind_of(route.get("/list").error()), "signed_out");
  EXPECT_EQ(kind_of(route.get("/list").error()), "failed: status 422");
  EXPECT_TRUE(route.get("/list"));
  EXPECT_EQ(kind_of(route.post("/answer", {{"state", "added"}})), "done");
  EXPECT_EQ(fake.requests_to("POST", "/answer").at(0).header("authorization"), "Bearer c");

  const RequestRoute signed_out{service::build_http_client(fake.base_url()), [] { return std::optional<std::string>(); }};
  fake.clear_requests();
  EXPECT_EQ(kind_of(signed_out.post("/answer", {})), "signed_out");
  EXPECT_TRUE(fake.requests().empty());

  tavlin::testing::UnservedPort unserved;
  const RequestRoute nobody{service::build_http_client(unserved.base_url()),
                            [] { return std::optional<std::string>("c"); }};
  EXPECT_TRUE(kind_of(nobody.post("/answer", {})).starts_with("failed: network error"));
}

}  // namespace
}  // namespace tavlin::app
