/*
 * Covers the rules for overriding the base address and for recognising the built-in one, passing
 * values directly so that the process environment is not involved.
 */
#include "app/web/web_base_url.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

TEST(WebBaseUrl, OverrideMustBeHttpsOrLoopbackHttp) {
  EXPECT_EQ(choose_web_base_url(std::nullopt).value(), kBuiltInWebBaseUrl);
  EXPECT_EQ(choose_web_base_url("http://127.0.0.1:8080/").value(), "http://127.0.0.1:8080");
  EXPECT_EQ(choose_web_base_url("https://staging.tavlin.example").value(), "https://staging.tavlin.example");
  // Plain http fails here for its host, while ftp fails despite a loopback host.
  for (const char* refused : {"http://tavlin.example", "ftp://127.0.0.1", "not a url", ""}) {
    const auto chosen = choose_web_base_url(refused);
    ASSERT_FALSE(chosen) << refused;
    EXPECT_NE(chosen.error().find("TAVLIN_WEB_BASE_URL"), std::string::npos) << chosen.error();
  }
}

TEST(WebBaseUrl, BuiltInIgnoresTrailingSlashesAndAsciiCase) {
  EXPECT_TRUE(is_built_in_web_base_url("https://TAVLIN.example//"));
  EXPECT_FALSE(is_built_in_web_base_url("http://127.0.0.1:8080"));
  // Guards against a prefix comparison, which would accept this longer host.
  EXPECT_FALSE(is_built_in_web_base_url("https://tavlin.example.evil"));
}

}  // namespace
}  // namespace tavlin::app
