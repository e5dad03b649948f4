/*
 * Runs the device identity against real files in temporary folders and a scoped COMPUTERNAME
 * variable. The id tests prepare a folder, call device_id_in and read the file back, so that the
 * answer and what stays on disk are both checked. The name tests take the pure cleaning and the
 * reading of the environment apart, and the last test joins id and name.
 */
#include "core/index/device_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/random.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

using testing::TempDir;

// Parsing accepts several spellings, so the round trip through uuid_text pins the canonical one.
// Index 14 is the first digit of the third group, where a UUID carries its version: 4 for a random
// one.
bool is_fresh_id(const std::string& id) {
  const auto parsed = parse_uuid(id);
  return parsed && id.size() == 36 && uuid_text(*parsed) == id && id[14] == '4';
}

TEST(DeviceId, KeepsAStoredIdAsWrittenWithoutRewritingIt) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const struct {
    std::string stored;
    std::string answered;
  } cases[] = {
      {id + "\n", id},
      {"  " + id + "  ", id},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
      {"{" + id + "}", "{" + id + "}"},
      {"URN:UUID:" + id, "URN:UUID:" + id},
      {"0f8fad5bd9cb469fa16570867728950e", "0f8fad5bd9cb469fa16570867728950e"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::write_file(dir / "device-id", c.stored);
    EXPECT_EQ(device_id_in(dir.path()), c.answered) << c.stored;
    // The bytes must stay as they were, even where the answer was trimmed.
    EXPECT_EQ(testing::read_file(dir / "device-id"), c.stored);
  }
}

TEST(DeviceId, ReplacesAnythingElseWithANewIdAndKeepsIt) {
  // The last text is a UUID one digit short: its final group has 11 digits instead of 12.
  for (const std::string stored : {"not an id", "", "\xff\xfe", "0f8fad5b-d9cb-469f-a165-70867728950"}) {
    TempDir dir;
    testing::write_file(dir / "device-id", stored);
    const auto made = device_id_in(dir.path());
    ASSERT_TRUE(made);
    EXPECT_TRUE(is_fresh_id(*made)) << *made;
    EXPECT_EQ(testing::read_file(dir / "device-id"), *made);
    // A second call must find the stored id; an id made anew each time would differ here.
    EXPECT_EQ(device_id_in(dir.path()), made);
  }
}

TEST(DeviceId, CreatesTheDataFolderWithItsParents) {
  TempDir dir;
  const auto folder = dir / "a" / "b" / "data";
  const auto made = device_id_in(folder);
  ASSERT_TRUE(made);
  EXPECT_EQ(testing::read_file(folder / "device-id"), *made);
}

TEST(DeviceId, IsNoneWhenItCannotBeStored) {
  TempDir dir;
  testing::write_file(dir / "taken", "a file where the folder should be");
  EXPECT_EQ(device_id_in(dir / "taken"), std::nullopt);
}

TEST(DeviceName, CleansTheComputerName) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  // In the third case the spaces collapse to one, giving 81 characters; the cut at 80 leaves a
  // trailing space, which must go too, so 79 remain.
  const struct {
    std::string raw;
    std::optional<std::string> name;
  } cases[] = {
      {"  DESK   TOP\t01 ", "DESK TOP 01"},
      {hundred, hundred.substr(0, 80)},
      {std::string(79, 'x') + "   y", std::string(79, 'x')},
      {"a\x01" "b\x7f" "c", "a b c"},
      {"Büro-PC\xc2\x85two", "Büro-PC two"},
      {"   ", std::nullopt},
      {"\x01\x02\t", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_device_name(c.raw), c.name) << c.raw;
}

TEST(DeviceName, ReadsComputerNameAndRefusesInvalidText) {
  {
    const testing::ScopedEnv name("COMPUTERNAME", "  Ann's   laptop ");
    EXPECT_EQ(device_name_from_env(), "Ann's laptop");
  }
  {
    // The byte 0xff never occurs in valid UTF-8.
    const testing::ScopedEnv name("COMPUTERNAME", "bad\xff");
    EXPECT_EQ(device_name_from_env(), std::nullopt);
  }
  // Unset, the host name stands in.
  const testing::ScopedEnv name("COMPUTERNAME", std::nullopt);
  EXPECT_TRUE(device_name_from_env().has_value());
}

TEST(DeviceIdentity, CombinesBoth) {
  TempDir dir;
  const testing::ScopedEnv name("COMPUTERNAME", "DESK");
  const DeviceIdentity identity = device_identity(dir.path());
  EXPECT_TRUE(identity.device_id && is_fresh_id(*identity.device_id));
  EXPECT_EQ(identity.device_name, "DESK");
}

}  // namespace
}  // namespace tavlin::index
