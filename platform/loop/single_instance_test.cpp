/*
 * Drives the claim on an instance folder from three sides: probe programs run as separate
 * processes, an instance served inside the test process, and bare Unix sockets that don't send a
 * proper frame. The probe tests learn what happened from the children's output lines, where
 * "primary" comes before a line per launch, and from their exit codes. The in-process tests get
 * the launch through a promise that the handler fills. Tests that claim a folder use one under
 * their own TempDir, so their locks and sockets don't meet.
 */
#include "platform/loop/single_instance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/unique_fd.h"
#include "testing/scoped_env.h"
#include "testing/spawned_child.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
using tavlin::testing::SpawnedChild;
using tavlin::testing::TempDir;

// The build passes this path in as a macro. The probe also reports it as the first argument of a
// launch, since it puts its own argv[0] ahead of the rest.
const std::filesystem::path kProbe = TAVLIN_INSTANCE_PROBE;

// The probe looks for --once only right after the folder, so the flag must go in before the
// launch's own arguments: with once set and {"/x"} the result is serve, FOLDER, --once, /x.
std::vector<std::string> serve_args(const std::filesystem::path& folder, bool once, std::vector<std::string> rest) {
  std::vector<std::string> args{"serve", folder.string()};
  if (once) args.push_back("--once");
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// Either child may win the lock, so both get the same arguments and their output tells the roles
// apart: "primary" marks the runner, output that ends without a line marks the later launch.
TEST(SingleInstance, TwoStartedTogetherLeaveOneRunningAndHandTheOthersArgumentsToItsLoop) {
  TempDir temp;
  const auto folder = temp / "instance";
  SpawnedChild first(kProbe, serve_args(folder, true, {"--web", "open", "/a"}));
  SpawnedChild second(kProbe, serve_args(folder, true, {"--web", "open", "/a"}));
  const auto started = std::chrono::steady_clock::now();
  SpawnedChild* runner = nullptr;
  SpawnedChild* later = nullptr;
  for (auto* child : {&first, &second}) {
    auto line = child->read_line(5s);  // none: it ended without a word
    if (line == "primary") runner = child;
    if (!line) later = child;
  }
  ASSERT_TRUE(runner && later) << "exactly one must run and one hand over";
  EXPECT_EQ(later->wait_exit(1s), 0);
  // The limit is far below the default answer_wait of 5 seconds, so a hand-over that only succeeds
  // late in its wait fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  auto launch = runner->read_line(5s);
  ASSERT_TRUE(launch);
  // on-loop=1 shows that the handler ran on the loop thread. The folder is the test's own, which
  // the child inherited.
  EXPECT_EQ(*launch, "launch on-loop=1 args=" + kProbe.string() + "|--web|open|/a cwd=" +
                         std::filesystem::current_path().string());
  EXPECT_EQ(runner->wait_exit(5s), 0);
}

TEST(SingleInstance, TheNextStartTakesOverTheSocketOfAKilledInstance) {
  TempDir temp;
  const auto folder = temp / "instance";
  {
    SpawnedChild killed(kProbe, serve_args(folder, false, {}));
    ASSERT_EQ(killed.read_line(5s), "primary");
    // SIGKILL lets no destructor run, so the socket file stays behind, while the kernel releases
    // the flock with the process. The next start therefore gets the lock but finds a stale socket
    // at the path it has to bind.
    killed.kill(SIGKILL);
    // A death by signal shows as 128 plus the signal's number, here 128 + 9 = 137.
    ASSERT_EQ(killed.wait_exit(5s), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(folder / "instance.sock"));
  SpawnedChild next(kProbe, serve_args(folder, true, {}));
  ASSERT_EQ(next.read_line(5s), "primary");
  SpawnedChild later(kProbe, serve_args(folder, true, {"--add-to-tavlin", "/x"}));
  EXPECT_EQ(later.wait_exit(5s), 0);
  auto launch = next.read_line(5s);
  ASSERT_TRUE(launch);
  EXPECT_NE(launch->find("|--add-to-tavlin|/x"), std::string::npos) << *launch;
}

TEST(SingleInstance, APeerOfAnotherUserIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as nobody";
  TempDir temp;
  const auto folder = temp / "instance";
  SpawnedChild runner(kProbe, serve_args(folder, false, {}));
  ASSERT_EQ(runner.read_line(5s), "primary");
  // Open the way for nobody, so that only the peer check can stop it.
  std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  // Connecting to a Unix socket takes write permission on its file and search permission on the
  // folders above it, hence 0777 here and 0755 on the two folders.
  std::filesystem::permissions(folder / "instance.sock", std::filesystem::perms(0777));
  SpawnedChild nobody(kProbe, {"as-nobody", folder.string()});
  EXPECT_EQ(nobody.wait_exit(10s), 0) << "2: acknowledged, 3: could not connect";
  // This launch proves that the runner still serves, and its line must be the first one read: had
  // the launch from nobody been accepted, that line would have come earlier.
  SpawnedChild later(kProbe, serve_args(folder, true, {"after"}));
  EXPECT_EQ(later.wait_exit(5s), 0);
  auto launch = runner.read_line(5s);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->find("--from-nobody"), std::string::npos);
  EXPECT_NE(launch->find("|after"), std::string::npos) << *launch;
}

// An instance of this process, served by a loop on a thread of its own.
struct InProcessInstance {
  explicit InProcessInstance(const std::filesystem::path& folder) {
    // The short read_deadline keeps the tests with silent peers quick: such a peer is dropped
    // after 300 ms instead of the default 2 seconds.
    auto claim = SingleInstance::claim(folder, {{"first"}, "/"}, {.answer_wait = 3000ms, .read_deadline = 300ms});
    EXPECT_TRUE(claim && std::holds_alternative<std::unique_ptr<SingleInstance>>(*claim));
    instance = std::move(std::get<0>(*claim));
    // A promise takes one value and throws on a second, so a test may hand over only one launch to
    // this instance.
    instance->serve(loop, [this](const AppHandle&, const Launch& launch) { got.set_value(launch); });
    runner = std::thread([this] { loop->run({}, {}); });
  }
  ~InProcessInstance() {
    // The exit request must come before the join, or run() would go on and the join would never
    // return. The join in turn ends the handler's use of `got` before the members are destroyed.
    loop->request_exit(0);
    runner.join();
  }
  AppHandle loop = AppLoop::create({1, 1});
  std::unique_ptr<SingleInstance> instance;
  std::promise<Launch> got;
  std::thread runner;
};

UniqueFd connect_to(const std::filesystem::path& socket) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size - 1 bytes are copied, so the path stays terminated.
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't
  // stand in a function that returns one.
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

TEST(SingleInstance, AnOversizedFrameOrASilentPeerIsDroppedAndLaterLaunchesStillArrive) {
  TempDir temp;
  const auto folder = temp / "instance";
  InProcessInstance running(folder);

  auto oversized = connect_to(folder / "instance.sock");
  // One byte over the limit: 1048577 is 0x00100001, so the header is 00 10 00 01, high byte first.
  // No payload follows, as the length alone is reason to drop the peer.
  const std::uint32_t n = kLaunchFrameLimit + 1;
  const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  ASSERT_EQ(::send(oversized.get(), header, 4, MSG_NOSIGNAL), 4);
  char answer = 0;
  // The call blocks until the holder acts: 0 means it closed the connection, while an
  // acknowledgement would give 1.
  EXPECT_EQ(::recv(oversized.get(), &answer, 1, 0), 0) << "closed without an answer";

  auto silent = connect_to(folder / "instance.sock");
  EXPECT_EQ(::recv(silent.get(), &answer, 1, 0), 0) << "closed at the read deadline";

  const Launch later{{"/usr/bin/tavlin", "bad \xff byte"}, "/home/x"};
  auto handed = SingleInstance::claim(folder, later);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
  // The launch may have arrived before this line. The promise keeps the value, so taking the
  // future late loses nothing.
  auto got = running.got.get_future();
  ASSERT_EQ(got.wait_for(5s), std::future_status::ready);
  // The byte FF can't occur in UTF-8, so it arrives as U+FFFD, which is EF BF BD.
  EXPECT_EQ(got.get(), (Launch{{"/usr/bin/tavlin", "bad \xEF\xBF\xBD byte"}, "/home/x"}));
}

TEST(SingleInstance, ALaterLaunchIsAnsweredWithinASecondWhileManyPeersSayNothing) {
  TempDir temp;
  const auto folder = temp / "instance";
  InProcessInstance running(folder);
  std::vector<UniqueFd> silent;
  // Read one after another, 40 silent peers at 300 ms each would take 12 seconds, far beyond the 1
  // second the later launch waits. The vector keeps the connections open meanwhile.
  for (int i = 0; i < 40; ++i) silent.push_back(connect_to(folder / "instance.sock"));
  auto handed = SingleInstance::claim(folder, {{"later"}, "/"}, {.answer_wait = 1000ms});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*handed));
  auto got = running.got.get_future();
  ASSERT_EQ(got.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(got.get().args, std::vector<std::string>{"later"});
}

TEST(SingleInstance, ALockHolderThatNeverAnswersIsReportedAfterTheWait) {
  TempDir temp;
  const auto folder = temp / "instance";
  // An flock belongs to the open file, not to the process, so a second claim in this same process
  // is refused the lock too. The holder must stay in scope until the later claim has returned.
  auto holder = SingleInstance::claim(folder, {{"first"}, "/"});
  ASSERT_TRUE(holder);  // holds the lock but never serves
  auto later = SingleInstance::claim(folder, {{"second"}, "/"}, {.answer_wait = 300ms});
  ASSERT_FALSE(later);
  EXPECT_NE(later.error().find("did not answer"), std::string::npos) << later.error();
}

TEST(SingleInstanceDeathTest, ALaterLaunchWithoutAnAnswerSaysSoAndEndsWithOne) {
  // In this style gtest runs the test again from its start in a new process, so the child makes
  // its own folder and holder before it reaches the exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir temp;
  const auto folder = temp / "instance";
  auto holder = SingleInstance::claim(folder, {{"first"}, "/"});
  ASSERT_TRUE(holder);
  EXPECT_EXIT(claim_or_hand_over(folder, {{"second"}, "/"}, {.answer_wait = 200ms, .read_deadline = 2000ms}),
              ::testing::ExitedWithCode(1), "did not answer within");
}

TEST(SingleInstance, ASocketPathLongerThanSunPathIsAClearError) {
  TempDir temp;
  // On Linux sun_path holds 108 bytes, so the folder's 120-character name is too long even before
  // the socket's name is added.
  auto claim = SingleInstance::claim(temp / std::string(120, 'd'), {{"x"}, "/"});
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("too long for a Unix socket"), std::string::npos) << claim.error();
}

TEST(SingleInstance, TheFolderIsPrivateAndNeverTheSharedTempFolder) {
  TempDir temp;
  {
    tavlin::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (temp / "run").string());
    EXPECT_EQ(instance_folder("com.example.app"), temp / "run" / "com.example.app");
  }
  tavlin::testing::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  tavlin::testing::ScopedEnv root("TAVLIN_PLATFORM_ROOT", (temp / "platform").string());
  const auto folder = instance_folder("com.example.app");
  EXPECT_EQ(folder, temp / "platform" / "run" / "com.example.app");
  auto claim = SingleInstance::claim(folder, {{"x"}, "/"});
  ASSERT_TRUE(claim);
  // The comparison is exact: 0700, with no bit for the group or others.
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

TEST(SingleInstance, ARuntimeFolderTooDeepForASocketFallsBackToAShortFolderOfTheUsersOwn) {
  TempDir temp;
  // The fallback lies in the temp folder, so TMPDIR has to point into the test's own folder, or
  // the claim would work in the real one.
  tavlin::testing::ScopedEnv tmp("TMPDIR", temp.path().string());
  tavlin::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (temp / std::string(120, 'r')).string());
  const auto folder = instance_folder("com.example.app");
  EXPECT_EQ(folder, temp / ("tavlin-com.example.app-" + std::to_string(::geteuid())));
  {
    auto claim = SingleInstance::claim(folder, {{"x"}, "/"});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
  }
  // A name someone put there first, here a link to elsewhere, is refused rather than used.
  std::filesystem::remove_all(folder);
  // The link leads to a folder this same user just made, so looking only at the owner of its
  // target would not reveal the link.
  std::filesystem::create_directory(temp / "elsewhere");
  std::filesystem::create_directory_symlink(temp / "elsewhere", folder);
  auto taken = SingleInstance::claim(folder, {{"x"}, "/"});
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("not this user's own folder"), std::string::npos) << taken.error();
}

TEST(SingleInstance, LaunchFramesCarryArgumentsAndFolderAsValidText) {
  const Launch launch{{"/p", "", "ä \"q\"", "\x80"}, "/w d"};
  // encode_launch gives the JSON payload without the length in front, which the sender adds, so
  // its result can go straight to decode_launch.
  auto decoded = decode_launch(encode_launch(launch));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->args, (std::vector<std::string>{"/p", "", "ä \"q\"", "\xEF\xBF\xBD"}));
  EXPECT_EQ(decoded->cwd, "/w d");
  // The required fields are valid and the text is about 200 KB, well below the frame limit, so
  // only the nesting of 100,000 arrays can be the reason to refuse it.
  const std::string deep = "{\"cwd\":\"/\",\"args\":[\"a\"],\"x\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  const std::initializer_list<std::string_view> bad_frames = {"", "[]", "{\"args\":[1],\"cwd\":\"/\"}", "{\"args\":[]}",
                                                              "not json", deep};
  for (std::string_view bad : bad_frames)
    EXPECT_FALSE(decode_launch(bad)) << bad.substr(0, 40);
}

}  // namespace
}  // namespace tavlin::platform
