/*
 * Compares file hashing with hashing the same bytes in memory, and checks that a failed read is
 * reported.
 */
#include "base/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace tavlin {
namespace {

TEST(Sha256Fd, HashesFromThePositionToTheEndInChunks) {
  tavlin::testing::TempDir dir;
  const std::string bytes(2 * kFileHashChunk + 5, 'q');
  tavlin::testing::write_file(dir / "f", bytes);
  auto fd = UniqueFd::open(dir / "f", O_RDONLY);
  ASSERT_TRUE(fd);
  int chunks = 0;
  auto whole = sha256_fd(*fd, [&] { ++chunks; });
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, sha256_hex(std::string_view(bytes)));
  // The 524,293 bytes arrive as 262,144, 262,144 and 5.
  EXPECT_EQ(chunks, 3);
  ASSERT_EQ(::lseek(fd->get(), 5, SEEK_SET), 5);
  EXPECT_EQ(sha256_fd(*fd).value(), sha256_hex(std::string_view(bytes).substr(5)));
  // The call before left the position at the end, so this one hashes nothing.
  EXPECT_EQ(sha256_fd(*fd).value(), sha256_hex(std::string_view()));
}

TEST(Sha256Fd, AnUnreadableDescriptorIsAnError) {
  tavlin::testing::TempDir dir;
  // A directory opens read-only, but reading it fails.
  auto fd = UniqueFd::open(dir.path(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(fd);
  EXPECT_FALSE(sha256_fd(*fd));
}

}  // namespace
}  // namespace tavlin
