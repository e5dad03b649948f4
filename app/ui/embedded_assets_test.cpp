/*
 * Pins the exact set of embedded files, in the order list() gives them, so an asset added, renamed
 * or dropped fails here until the expected list is changed too.
 */
#include "app/ui/embedded_assets.h"

#include <gtest/gtest.h>

#include "app/program/app_context.h"

namespace tavlin::app {
namespace {

TEST(EmbeddedAssets, HoldExactlyThePagesScriptsStylesIconAndFonts) {
  const platform::AssetProvider assets(embedded_assets());
  EXPECT_EQ(assets.list(), (std::vector<std::string_view>{
                               "/favicon.ico", "/fonts/Inter-OFL.txt", "/fonts/Inter-Regular.ttf",
                               "/fonts/Oxygen-OFL.txt", "/fonts/oxygen-latin-700-normal.woff2", "/popover.html",
                               "/prefs.html", "/setup.html", "/status.css", "/status.html", "/status.js",
                               "/sync.css", "/sync.js"}));
  for (const auto key : assets.list()) {
    // A listed key must also be found by get() and carry at least one byte.
    const auto body = assets.get(key);
    ASSERT_TRUE(body) << key;
    EXPECT_FALSE(body->empty()) << key;
  }
  EXPECT_TRUE(build_context(embedded_assets()).default_window_icon);
}

}  // namespace
}  // namespace tavlin::app
