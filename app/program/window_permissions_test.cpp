/*
 * Asks the built policy its two questions, whether a URL may be opened and whether a window may
 * use an operation, with refused cases beside the accepted ones.
 */
#include "app/program/window_permissions.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

TEST(WindowPermissions, TheOpenerTakesWebMailAndPhoneAddressesOnly) {
  platform::WindowPolicy policy = window_permissions();
  struct Case {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"https://tavlin.example/app/garrowick/connect?port=1", true},
      {"http://127.0.0.1:8080/x", true},
      {"mailto:help@tavlin.example", true},
      {"tel:+4712345678", true},
      {"file:///etc/passwd", false},
      {"ftp://files.example/a", false},
      {"javascript:alert(1)", false},
      {"/home/user/file.txt", false},
      {"HTTPS://upper.example", false},
      {" https://leading.space", false},
  };
  // The capital HTTPS and the leading space are refused because the address is matched as given,
  // with no case folding and no trimming.
  for (const Case& c : cases) EXPECT_EQ(policy.url_allowed(c.url), c.allowed) << c.url;
}

TEST(WindowPermissions, TheFourLabelsMayListenAndOpenAndNoOtherLabelOrOperation) {
  platform::WindowPolicy policy = window_permissions();
  for (std::string_view label : kWindowLabels) {
    EXPECT_TRUE(policy.allows(platform::kListenOperation, label, true)) << label;
    EXPECT_TRUE(policy.allows(platform::kUnlistenOperation, label, true)) << label;
    EXPECT_TRUE(policy.allows(platform::kOpenUrlOperation, label, true)) << label;
    // With the last argument false the same label and operation are refused, so a known label
    // alone is not enough.
    EXPECT_FALSE(policy.allows(platform::kListenOperation, label, false)) << label;
    EXPECT_FALSE(policy.allows("window:set_size", label, true)) << label;
  }
  // Labels match exactly: a capital, a trailing space or a star gains nothing.
  for (std::string_view stranger : {"main", "Popover", "popover ", "*"})
    EXPECT_FALSE(policy.allows(platform::kListenOperation, stranger, true)) << stranger;
}

}  // namespace
}  // namespace tavlin::app
