/*
 * Pins how a service error reads, how its message is taken from a reply body, and which text a
 * person is shown for it. A refusal prints its status and message, a transport failure prints as a
 * network error, and remote_error_for turns either kind into the shown text. The tables are run in
 * plain loops, so the text streamed after an expectation tells which row failed.
 */
#include "core/service/service_error.h"

#include <gtest/gtest.h>

namespace tavlin::service {
namespace {

TEST(ServiceError, TextForms) {
  EXPECT_EQ(ServiceError::refused(409, "taken").text(), "server refused: 409 taken");
  EXPECT_EQ(ServiceError::refused(500, "").text(), "server refused: 500 ");
  EXPECT_EQ(ServiceError::transport("timed out").text(), "network error: timed out");
}

// A message that is blank or not a string falls back to the body itself: ` {"message":5} ` loses
// only its outer blanks.
TEST(ServiceErrorMessage, TakesANonBlankMessageAsIsElseTheTrimmedBody) {
  const struct {
    std::string_view body;
    std::string_view message;
  } cases[] = {
      {R"({"message":" Not yours "})", " Not yours "},
      {R"({"message":"   "})", R"({"message":"   "})"},
      {"  busy\n", "busy"},
      {R"( {"message":5} )", R"({"message":5})"},
      {R"(["message"])", R"(["message"])"},
      {"", ""},
      {"<html>oops</html>", "<html>oops</html>"},
  };
  for (const auto& c : cases) {
    const ServiceError error = service_error_message(418, c.body);
    ASSERT_NE(error.status(), nullptr);
    EXPECT_EQ(error.status()->status, 418);
    EXPECT_EQ(error.status()->message, c.message) << c.body;
  }
}

// 401 and 413 have fixed texts that ignore the server's message, while 403, 499 and 500 pass
// theirs on. An empty message stays empty at 499 but becomes the retry text at 503.
TEST(RemoteError, MapsServiceErrorsToTheTextsUsersSee) {
  const struct {
    ServiceError error;
    std::string_view text;
  } cases[] = {
      {ServiceError::transport("refused"), "The computer could not reach Tavlin."},
      {ServiceError::refused(401, "expired"), "The sign-in ended."},
      {ServiceError::refused(413, "large"), "That file is too big for Tavlin."},
      {ServiceError::refused(403, "Not yours"), "Not yours"},
      {ServiceError::refused(499, ""), ""},
      {ServiceError::refused(500, "down for repairs"), "down for repairs"},
      {ServiceError::refused(503, ""), "Tavlin had a problem. It will try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_error_for(c.error).text(), c.text) << c.error.text();
  EXPECT_EQ(RemoteError{RemoteError::TooDeep{}}.text(), "Folders more than 20 levels deep aren't synced.");
  EXPECT_EQ(RemoteError{RemoteError::SignInEnded{}}.text(), "The sign-in ended.");
}

}  // namespace
}  // namespace tavlin::service
