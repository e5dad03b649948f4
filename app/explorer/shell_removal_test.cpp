/*
 * Exercises the removal steps one by one against a temporary registry root, a fake account server
 * and a clock moved by hand, so no test touches the user's own settings or waits in real time. The
 * steps are called directly rather than through the whole removal, and both their lines and what
 * they leave behind are compared. The report that these runs write to is covered at the end, with
 * and without a usable log file.
 */
#include "app/explorer/shell_removal.h"

#include <gtest/gtest.h>

#include "app/explorer/shell_report.h"
#include "app/testing/account_harness_test.h"
#include "core/app_identity.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_notices.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
using testing::ScopedEnv;
using testing::TempDir;

TEST(ShellRemoval, TheWorkerWaitEndsWhenItsJobsDoOrAfterTenSeconds) {
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> pending{0};
  auto now = std::chrono::steady_clock::time_point{};
  // Sleeping is what moves the clock, so the ten seconds pass at once. A sleep that did not
  // advance it would leave the wait looping for as long as jobs are pending.
  FolderLookStop stop{stopping, pending, [&] { return now; }, [&](std::chrono::milliseconds d) { now += d; }};
  // With no jobs the wait returns without sleeping, yet the flag has to be raised all the same.
  EXPECT_EQ(stop_folder_look_worker(stop), std::nullopt);
  EXPECT_TRUE(stopping.load());

  pending = 1;
  int sleeps = 0;
  stop.sleep = [&](std::chrono::milliseconds d) {
    now += d;
    // The jobs end during the third sleep, 15 ms into the wait, so the next look at the count
    // finishes it without a line.
    if (++sleeps == 3) pending = 0;
  };
  EXPECT_EQ(stop_folder_look_worker(stop), std::nullopt);

  pending = 2;
  stop.sleep = [&](std::chrono::milliseconds d) { now += d; };
  const auto started = now;
  EXPECT_EQ(stop_folder_look_worker(stop),
            "folder icon: the background worker was still busy after 10 s; removing anyway");
  // Exact equality holds because 2000 sleeps of 5 ms add up to 10 s and the limit itself already
  // counts as too long.
  EXPECT_EQ(now - started, std::chrono::seconds(10));
}

// Members are initialised in the order they are declared: the directory must exist before the
// variable names it, and the variable must be set before the registry is asked for.
struct RemovalRegistry : ::testing::Test {
  TempDir dir;
  ScopedEnv root{"TAVLIN_PLATFORM_ROOT", (dir / "platform").string()};
  platform::Registry& registry = platform::registry();
  const std::string key = process_identity().registry_key;

  void seed_program_values() {
    ASSERT_TRUE(registry.create_key(Hive::CurrentUser, key));
    for (const char* name : {"IndexPath", "WebBaseUrl", "ExePath"}) {
      // The content does not matter, as the removal goes by name.
      ASSERT_TRUE(registry.set_value(Hive::CurrentUser, key, name, RegValue::sz("x")));
    }
  }
};

TEST_F(RemovalRegistry, ProgramValuesGoAndTheKeyOnlyWhenEmpty) {
  seed_program_values();
  EXPECT_EQ(remove_program_values(), (RemovalLines{"app: removed IndexPath", "app: removed WebBaseUrl",
                                                   "app: removed ExePath", "app: removed " + key}));
  EXPECT_FALSE(registry.open_key(Hive::CurrentUser, key, platform::Access::Read));
  EXPECT_FALSE(registry.open_key(Hive::CurrentUser, "Software\\Velquist", platform::Access::Read)) << "the emptied maker's key";
  // A second removal finds nothing and has to stay silent instead of reporting failures.
  EXPECT_TRUE(remove_program_values().empty());

  seed_program_values();
  // A value the program does not know keeps the key alive: its own three go, and the line about
  // the key is missing.
  ASSERT_TRUE(registry.set_value(Hive::CurrentUser, key, "Other", RegValue::sz("kept")));
  EXPECT_EQ(remove_program_values(),
            (RemovalLines{"app: removed IndexPath", "app: removed WebBaseUrl", "app: removed ExePath"}));
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, key, "Other").value_or(""), "kept");
}

TEST_F(RemovalRegistry, TheSchemeKeyGoesWithAnAssociationNotice) {
  EXPECT_TRUE(remove_scheme_key().empty());
  // Creates the scheme with nested subkeys, so the removal has to delete a whole tree and not just
  // one key.
  ASSERT_TRUE(registry.create_key(Hive::CurrentUser, "Software\\Classes\\orvikfiles\\shell\\open\\command"));
  EXPECT_EQ(remove_scheme_key(), RemovalLines{"handoff: removed the orvikfiles:// scheme"});
  auto notices = platform::read_shell_notices();
  ASSERT_TRUE(notices);
  ASSERT_FALSE(notices->empty());
  EXPECT_EQ(notices->back().event, "assoc-changed");
}

struct RemovalSignOut : test::AccountFixture {};

TEST_F(RemovalSignOut, KeysAreTurnedOffOnlyAtTheSiteThatIssuedThem) {
  store->save_key("live-key");
  store->keep_pending_key("pending-key");
  // The program talks to the fake server while the keys belong to another address, so no request
  // may arrive and the stored key must survive.
  EXPECT_EQ(sign_out_for_removal({fake.base_url(), "https://tavlin.example"}, *store),
            RemovalLines{"account: not using this computer's Tavlin key for " + fake.base_url() +
                         "; it stays in the keychain"});
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(store->load_key(), "live-key");

  // The two addresses now differ only by a trailing slash, which still counts as the same site.
  auto lines = sign_out_for_removal({fake.base_url(), fake.base_url() + "/"}, *store);
  std::vector<std::string> bearers;
  for (const auto& r : fake.requests()) {
    auto auth = r.headers.find("authorization");
    // Gathers the keys in the order they were sent, so the comparison below also fixes that the
    // live key is turned off before the pending one.
    if (r.path == "/api/orvik-files/garrowick/sign-out" && auth != r.headers.end()) bearers.push_back(auth->second);
  }
  EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer live-key", "Bearer pending-key"}));
  EXPECT_EQ(lines.size(), 2u);
  // Both keys must be gone from the store as well, not merely turned off at the server.
  EXPECT_FALSE(store->load_key());
  EXPECT_FALSE(store->load_pending_key());
}

TEST(ShellReport, LinesAreKeptAndLoggedWithTheirTime) {
  TempDir dir;
  ShellReport report{dir / "logs" / "register-shell.log", [] { return std::int64_t{1700000000}; }, {}};
  report.report_line("started");
  // A clock before 1970 is logged as 0: the time -5 gives "[0] done". The line itself is kept as
  // it is.
  report.clock = [] { return std::int64_t{-5}; };
  report.report_line("done");
  EXPECT_EQ(report.lines, (std::vector<std::string>{"started", "done"}));
  EXPECT_EQ(testing::read_file(dir / "logs" / "register-shell.log"), "[1700000000] started\n[0] done\n");

  ShellReport unlogged{std::nullopt, now_unix, {}};
  unlogged.report_line("kept");
  EXPECT_EQ(unlogged.lines, std::vector<std::string>{"kept"});
  // The log's parent here is a regular file, so the log cannot be created. The line must still be
  // kept in memory, as a report never depends on its log.
  ShellReport blocked{dir / "logs" / "register-shell.log" / "under-a-file", now_unix, {}};
  blocked.report_line("still kept");
  EXPECT_EQ(blocked.lines, std::vector<std::string>{"still kept"});
}

}  // namespace
}  // namespace tavlin::app
