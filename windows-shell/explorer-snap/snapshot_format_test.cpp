#include "windows-shell/explorer-snap/snapshot_format.h"

#include <gtest/gtest.h>

namespace tavlin::shell {
namespace {

SnapshotEntry entry(std::string key, std::string status = "proven") {
  return {std::move(key), std::move(status), "", std::string(64, 'a'), "", "", "", ""};
}

std::string good_file() {
  return encode_snapshot({entry("c:/work/a.txt"), entry("c:/work/b.txt", "pending")}, {"c:/work"}, true);
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
}

TEST(SnapshotFormat, DamagedFilesAreRejectedWhole) {
  std::string good = good_file();
  auto with = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool parses;
  } cases[] = {
      {"good", good, true},
      {"16 bytes", good.substr(0, 16), false},
      {"wrong magic", with([](std::string& b) { b[0] = 'X'; }), false},
      {"version 3", with([](std::string& b) { put_u32(b, 4, 3); }), false},
      {"last entry cut", good.substr(0, good.size() - 3), false},
      {"invalid UTF-8", with([](std::string& b) { b[b.find("b.txt")] = '\xFF'; }), false},
      {"huge root count", with([](std::string& b) { put_u32(b, 9, 0xFFFFFFFF); }), false},
      {"huge entry count", with([](std::string& b) { put_u32(b, 13, 0xFFFFFFFF); }), false},
      {"trailing bytes", good + "xyz", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_snapshot(c.bytes).has_value(), c.parses) << c.name;
}

TEST(SnapshotFormat, FlagByteOtherThanOneIsOff) {
  std::string bytes = good_file();
  bytes[8] = 2;
  auto parsed = parse_snapshot(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->shell_enabled());
  EXPECT_TRUE(parse_snapshot(good_file())->shell_enabled());
}

TEST(SnapshotFormat, EmptySnapshotIsTheHeaderOnly) {
  std::string bytes = encode_snapshot({}, {}, true);
  EXPECT_EQ(bytes, std::string("KZTS\x02\0\0\0\x01\0\0\0\0\0\0\0\0", 17));
}

TEST(SnapshotFormat, WriterSortsCutsAndKeepsTheFirstOfEqualKeys) {
  std::string long_key = "c:/" + std::string(517, 'x');
  auto first = entry(long_key + "1", "proven");
  auto second = entry(long_key + "2", "pending");
  std::string umlaut_cut = std::string(31, 's') + "\xC3\xA4";  // 33 bytes: the cut may not split the a-umlaut
  auto parsed = parse_snapshot(encode_snapshot(
      {entry("c:/b"), first, second, entry(""), entry("c:/a", umlaut_cut)}, {"c:/z", "", "c:/a", "c:/z"}, true));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->entry_count(), 3u);
  EXPECT_EQ(parsed->entry_key(0), "c:/a");
  EXPECT_EQ(parsed->entry_fields(0).status, std::string(31, 's'));
  EXPECT_EQ(parsed->entry_key(1), "c:/b");
  EXPECT_EQ(parsed->entry_key(2).size(), 520u);
  EXPECT_EQ(parsed->entry_fields(2).status, "proven");
  ASSERT_EQ(parsed->root_count(), 2u);
  EXPECT_EQ(parsed->root(0), "c:/a");
  EXPECT_EQ(parsed->root(1), "c:/z");
}

TEST(SnapshotFormat, InvalidUtf8IsReplacedSoOneBadPathCannotSpoilTheFile) {
  auto parsed = parse_snapshot(encode_snapshot({entry("c:/bad\xFF")}, {}, true));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->entry_key(0), "c:/bad\xEF\xBF\xBD");
}

TEST(SnapshotFormat, FindAndCoversFolder) {
  auto parsed = parse_snapshot(encode_snapshot({entry("c:/work/a.txt"), entry("c:/workshop/b")}, {"d:/root"}, true));
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->find("c:/work/a.txt"));
  EXPECT_FALSE(parsed->find("c:/work/a.tx"));
  EXPECT_FALSE(parsed->find("c:/work/a.txt2"));
  struct Case {
    const char* key;
    bool covered;
  } cases[] = {{"c:/work", true}, {"c:/wo", false}, {"", false}, {"d:/root", true}, {"d:/roo", false},
               {"c:/workshop", true}, {"c:/work/a.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(parsed->covers(c.key), c.covered) << c.key;
}

TEST(SnapshotFormat, PrefixedTextRefusesToReadPastTheEnd) {
  std::string bytes("\x05\0abc", 5);
  EXPECT_FALSE(read_prefixed_text(bytes, 0, 2));
  EXPECT_FALSE(read_prefixed_text(bytes, 4, 2));
  EXPECT_FALSE(read_prefixed_text(bytes, 9, 1));
  auto text = read_prefixed_text(std::string("\x02hi!", 4), 0, 1);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "hi");
  EXPECT_EQ(text->next, 3u);
}

}  // namespace
}  // namespace tavlin::shell
