/*
 * Checks the fingerprints, the pacing and the refusal of files that are not regular. Real files,
 * links, a FIFO and a socket are made in temporary directories, while pacer and sleep doubles
 * record what the hashing asked for. The pacing can thus be checked by counting questions and
 * waits instead of measuring time.
 */
#include "core/index/fingerprint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/sha256.h"
#include "testing/pacing_doubles.h"
#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

using std::chrono::milliseconds;

TEST(Fingerprint, KnownContents) {
  testing::TempDir dir;
  testing::write_file(dir / "empty", "");
  testing::write_file(dir / "abc", "abc");
  testing::ScriptedPacer pacer;

  auto empty = sha256_file(dir / "empty", pacer);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An empty file gives no chunk, so the pacer is not asked even once.
  EXPECT_EQ(pacer.battery_questions, 0);

  auto abc = sha256_file(dir / "abc", pacer);
  ASSERT_TRUE(abc) << abc.error().text();
  EXPECT_EQ(*abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // One chunk gives one pair of questions, battery before processor.
  EXPECT_EQ(pacer.order, "bc");
}

TEST(Fingerprint, AsksThePacerOncePerChunk) {
  testing::TempDir dir;
  // Sits exactly on the chunk border: a full chunk must count once, with no extra question for the
  // end of the file, while one more byte makes a second chunk.
  const std::string exact(kHashChunkSize, 'x');
  testing::write_file(dir / "exact", exact);
  testing::write_file(dir / "over", exact + "y");

  testing::ScriptedPacer once;
  auto a = sha256_file(dir / "exact", once);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, sha256_hex(exact));
  EXPECT_EQ(once.order, "bc");

  testing::ScriptedPacer twice;
  auto b = sha256_file(dir / "over", twice);
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, sha256_hex(exact + "y"));
  EXPECT_EQ(twice.order, "bcbc");
}

TEST(Fingerprint, WaitsAsThePacerAnswers) {
  testing::TempDir dir;
  // Four chunks on battery with a busy processor should give four waits of 40 ms.
  testing::write_file(dir / "mib", std::string(4 * kHashChunkSize, '\1'));
  testing::ScriptedPacer pacer(true, true);
  testing::RecordedSleeps sleeps;
  ASSERT_TRUE(sha256_file(dir / "mib", pacer, sleeps.sleep()));
  EXPECT_EQ(sleeps.waits, std::vector<milliseconds>(4, milliseconds(40)));

  testing::ScriptedPacer idle;
  testing::RecordedSleeps none;
  ASSERT_TRUE(sha256_file(dir / "mib", idle, none.sleep()));
  // A wait of zero must not reach the sleep function, not even as a call with 0 ms.
  EXPECT_TRUE(none.waits.empty());
}

TEST(Fingerprint, WaitTable) {
  EXPECT_EQ(pacer_wait(true, true), milliseconds(40));
  EXPECT_EQ(pacer_wait(true, false), milliseconds(10));
  EXPECT_EQ(pacer_wait(false, true), milliseconds(15));
  EXPECT_EQ(pacer_wait(false, false), milliseconds(0));
}

TEST(Fingerprint, MissingFileIsAnOpenError) {
  testing::TempDir dir;
  testing::ScriptedPacer pacer;
  auto result = sha256_file(dir / "absent", pacer);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HashError::Kind::Open);
  EXPECT_EQ(result.error().code, std::errc::no_such_file_or_directory);
}

TEST(Fingerprint, FollowsALinkToARegularFile) {
  testing::TempDir dir;
  testing::write_file(dir / "abc", "abc");
  std::filesystem::create_symlink(dir / "abc", dir / "link");
  IdlePacer pacer;
  auto result = sha256_file(dir / "link", pacer);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Fingerprint, TheNoLinksFormRefusesALinkButReadsAPlainFile) {
  testing::TempDir dir;
  testing::write_file(dir / "abc", "abc");
  std::filesystem::create_symlink(dir / "abc", dir / "link");
  IdlePacer pacer;
  auto refused = sha256_file_no_links(dir / "link", pacer);
  ASSERT_FALSE(refused);
  // The kind shows that the link was refused by the type check before the open; a refusal by the
  // open itself would be of kind Open.
  EXPECT_EQ(refused.error().kind, HashError::Kind::NotRegularFile);
  auto read = sha256_file_no_links(dir / "abc", pacer);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Fingerprint, RefusesSpecialFilesWithoutReadingThem) {
  testing::TempDir dir;
  // A FIFO without a writer: a plain open for reading would block here for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "sock").string();
  // The path and its closing zero must fit in sun_path, so a very long temporary directory stops
  // the test here, before the copy.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  std::filesystem::create_directory(dir / "folder");

  // /dev/null would read as an empty file and give a valid-looking fingerprint, so it shows that
  // the type decides and not a failing read. The link to the FIFO shows that a followed link is
  // judged by its target.
  for (const std::filesystem::path& special :
       {dir / "fifo", dir / "sock", std::filesystem::path("/dev/null"), dir / "link-to-fifo", dir / "folder"}) {
    SCOPED_TRACE(special.string());
    testing::ScriptedPacer pacer;
    auto result = sha256_file(special, pacer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HashError::Kind::NotRegularFile);
    // The message names the path that was asked for, also when a link led elsewhere.
    EXPECT_EQ(result.error().text(), special.string() + " is not a regular file");
    // No question to the pacer means that no chunk was read.
    EXPECT_EQ(pacer.battery_questions, 0);
  }
  ::close(sock);
}

}  // namespace
}  // namespace tavlin::index
