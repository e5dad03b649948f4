#include "app/program/app_context.h"

#include <gtest/gtest.h>

#include "platform/ui/host_script.h"
#include "testing/asset_fixture.h"

namespace tavlin::app {
namespace {

std::string png_of(int tag) { return std::string("\x89PNG\r\n\x1a\n", 8) + "image " + std::to_string(tag); }

// An icon file of PNG images of the given square sizes (256 stored as 0).
std::string icon_file(const std::vector<int>& sizes) {
  auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  std::string head, images;
  le(head, 0, 2), le(head, 1, 2), le(head, std::uint32_t(sizes.size()), 2);
  std::uint32_t offset = 6 + 16 * std::uint32_t(sizes.size());
  for (int size : sizes) {
    std::string png = png_of(size);
    head.push_back(char(size == 256 ? 0 : size)), head.push_back(char(size == 256 ? 0 : size));
    le(head, 0, 2), le(head, 1, 2), le(head, 32, 2);
    le(head, std::uint32_t(png.size()), 4), le(head, offset + std::uint32_t(images.size()), 4);
    images += png;
  }
  return head + images;
}

TEST(AppContext, ProductInformationAndScriptsAreTheBuildsOwn) {
  testing::AssetFixture assets({{"/favicon.ico", icon_file({16, 32})}, {"/sync.js", "x"}});
  AppContext context = build_context(assets.table());
  EXPECT_EQ(context.product.name, "Tavlin");
  EXPECT_EQ(context.product.version, (SemanticVersion{0, 1, 12}));
  EXPECT_EQ(context.product.package_name, "orvik-files-garrowick");
  EXPECT_EQ(context.product.authors, "");
  EXPECT_EQ(context.configuration.identifier, process_identity().identifier);
  EXPECT_FALSE(context.app_icon);
  EXPECT_FALSE(context.tray_icon);
  ASSERT_EQ(context.page_scripts.size(), 1u);
  EXPECT_EQ(context.page_scripts[0], platform::host_script());
  EXPECT_EQ(context.assets.list(), (std::vector<std::string_view>{"/favicon.ico", "/sync.js"}));
  EXPECT_EQ(context.assets.get("/sync.js"), "x");
}

TEST(AppContext, TheDefaultWindowIconIsTheFaviconImageOfTheLargeIconSize) {
  testing::AssetFixture assets({{"/favicon.ico", icon_file({16, 32, 48, 256})}});
  struct Case {
    IconMetrics metrics;
    std::uint32_t size;
  } cases[] = {{{0, 0}, 32}, {{-1, -5}, 32}, {{48, 48}, 48}, {{256, 256}, 256}};
  for (const Case& c : cases) {
    AppContext context = build_context(assets.table(), c.metrics);
    ASSERT_TRUE(context.default_window_icon) << c.size;
    EXPECT_EQ(context.default_window_icon->width, c.size);
    EXPECT_EQ(context.default_window_icon->height, c.size);
    std::string png = png_of(int(c.size));
    EXPECT_EQ(context.default_window_icon->png, std::vector<std::uint8_t>(png.begin(), png.end()));
  }
}

TEST(AppContext, AMissingIconLeavesNoneWithOneWarning) {
  for (const auto& files : {std::map<std::string, std::string>{{"/sync.js", "x"}},
                            std::map<std::string, std::string>{{"/favicon.ico", icon_file({16})}},
                            std::map<std::string, std::string>{{"/favicon.ico", "not an icon"}}}) {
    testing::AssetFixture assets(files);
    ::testing::internal::CaptureStderr();
    AppContext context = build_context(assets.table());
    std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(context.default_window_icon);
    EXPECT_TRUE(warning.starts_with("failed to load the default window icon from the application icon resource: "))
        << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
  }
}

TEST(AppContext, SemanticVersionsParseWholeNumbersOnly) {
  EXPECT_EQ(parse_semantic_version("0.1.12"), (SemanticVersion{0, 1, 12}));
  EXPECT_FALSE(parse_semantic_version("0.1"));
  EXPECT_FALSE(parse_semantic_version("0.1.x"));
  EXPECT_FALSE(parse_semantic_version("0..1"));
}

}  // namespace
}  // namespace tavlin::app
