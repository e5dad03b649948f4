#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/system/elevation.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { set_elevated(false); }
  void TearDown() override { set_elevated(false); }

  // HKLM content needs elevation; tests that only prepare it use this.
  void as_admin(const std::function<void()>& body) {
    set_elevated(true);
    body();
    set_elevated(false);
  }

  tavlin::testing::TempDir temp;
  Registry reg{temp.path()};
};

TEST_F(RegistryTest, KeysAndValuesCompareCaseInsensitivelyAndKeepTheirFirstSpelling) {
  ASSERT_EQ(reg.create_key(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles"), Disposition::Created);
  EXPECT_EQ(reg.create_key(Hive::CurrentUser, "SOFTWARE\\velquist\\orvikfiles"), Disposition::Opened);
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "software\\VELQUIST\\OrvikFiles", "IndexPath", RegValue::sz("/a")));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles", "INDEXPATH", RegValue::sz("/b")));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles", "", RegValue::sz("default")));

  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  } cases[] = {
      {"Software\\Velquist\\OrvikFiles", "IndexPath", "/b"},
      {"SOFTWARE\\VELQUIST\\ORVIKFILES", "indexpath", "/b"},
      {"\\Software\\\\Velquist\\OrvikFiles\\", "IndexPath", "/b"},  // empty parts are ignored
      {"Software\\Velquist\\OrvikFiles", "", "default"},
  };
  for (const auto& c : cases) {
    auto text = reg.get_text(Hive::CurrentUser, c.path, c.name);
    ASSERT_TRUE(text) << c.path << " " << c.name << ": " << text.error().text();
    EXPECT_EQ(*text, c.expected) << c.path << " " << c.name;
  }
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "software"), (std::vector<std::string>{"Velquist"}));
  EXPECT_EQ(reg.value_names(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles"),
            (std::vector<std::string>{"IndexPath", ""}));
}

TEST_F(RegistryTest, NonAsciiNamesFoldLikeWindows) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Übersicht\\Ärger"));
  EXPECT_TRUE(reg.open_key(Hive::CurrentUser, "übersicht\\äRGER", Access::Read));
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "ÜBERSICHT"), (std::vector<std::string>{"Ärger"}));
}

TEST_F(RegistryTest, EveryTypeRoundTrips) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Types"));
  const std::uint8_t raw[] = {0, 1, 2, 255};
  struct Case {
    const char* name;
    RegValue value;
  } cases[] = {
      {"sz", RegValue::sz("plain text")},
      {"expand", RegValue::expand_sz("%USERPROFILE%\\x")},
      {"multi", RegValue::multi_sz({"one", "two", "three"})},
      {"empty multi", RegValue::multi_sz({})},
      {"dword", RegValue::dword(0x12345678)},
      {"big", RegValue::dword_big_endian(0x12345678)},
      {"binary", RegValue::binary(raw)},
      {"empty binary", RegValue::binary({})},
  };
  for (const auto& c : cases) ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Types", c.name, c.value)) << c.name;
  for (const auto& c : cases) {
    auto got = reg.get_value(Hive::CurrentUser, "Types", c.name);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.value) << c.name;
  }

  EXPECT_EQ(reg.get_text(Hive::CurrentUser, "Types", "expand"), "%USERPROFILE%\\x");  // never expanded
  EXPECT_EQ(reg.get_value(Hive::CurrentUser, "Types", "multi")->texts(),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(reg.get_value(Hive::CurrentUser, "Types", "empty multi")->texts(), std::vector<std::string>{});
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, "Types", "dword"), 0x12345678u);
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, "Types", "big"), 0x12345678u);
  EXPECT_EQ(RegValue::dword_big_endian(1).data, (std::vector<std::uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(RegValue::sz("ab").data, (std::vector<std::uint8_t>{'a', 'b', 0}));
  EXPECT_EQ(reg.get_text(Hive::CurrentUser, "Types", "dword").error().code, kErrorUnsupportedType);
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, "Types", "sz").error().code, kErrorUnsupportedType);
  EXPECT_EQ(reg.get_text(Hive::CurrentUser, "Types", "multi").error().code, kErrorUnsupportedType);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Here"));
  struct Case {
    const char* what;
    std::function<std::uint32_t()> call;
  } cases[] = {
      {"get value of missing key", [&] { return reg.get_value(Hive::CurrentUser, "Gone", "x").error().code; }},
      {"get missing value", [&] { return reg.get_value(Hive::CurrentUser, "Here", "x").error().code; }},
      {"get default value never set", [&] { return reg.get_value(Hive::CurrentUser, "Here", "").error().code; }},
      {"set value in missing key",
       [&] { return reg.set_value(Hive::CurrentUser, "Here\\Gone", "x", RegValue::dword(1)).error().code; }},
      {"delete missing value", [&] { return reg.delete_value(Hive::CurrentUser, "Here", "x").error().code; }},
      {"delete missing key", [&] { return reg.delete_key(Hive::CurrentUser, "Gone").error().code; }},
      {"delete missing tree", [&] { return reg.delete_tree(Hive::CurrentUser, "Here\\Gone").error().code; }},
      {"open missing key", [&] { return reg.open_key(Hive::CurrentUser, "Gone", Access::Read).error().code; }},
      {"list subkeys of missing key", [&] { return reg.subkey_names(Hive::CurrentUser, "Gone").error().code; }},
      {"list values of missing key", [&] { return reg.value_names(Hive::CurrentUser, "Gone").error().code; }},
      {"watch missing key", [&] { return reg.watch_key(Hive::CurrentUser, "Gone", false).error().code; }},
      {"HKLM key never made", [&] { return reg.get_value(Hive::LocalMachine, "Here", "x").error().code; }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), kErrorFileNotFound) << c.what;
  EXPECT_EQ(reg.get_value(Hive::CurrentUser, "Here", "x").error().text(),
            "registry error 2: the key or value does not exist (no such value)");
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesEverything) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Top\\Mid\\Leaf"));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Top\\Other"));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Topping"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Top\\Mid\\Leaf", "v", RegValue::dword(1)));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Top", "v", RegValue::dword(2)));

  EXPECT_EQ(reg.delete_key(Hive::CurrentUser, "Top\\Mid").error().code, kErrorAccessDenied);
  EXPECT_TRUE(reg.delete_key(Hive::CurrentUser, "top\\mid\\leaf"));
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "Top\\Mid"), std::vector<std::string>{});

  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Top\\Mid\\Leaf"));
  EXPECT_EQ(reg.get_value(Hive::CurrentUser, "Top\\Mid\\Leaf", "v").error().code, kErrorFileNotFound);
  EXPECT_TRUE(reg.delete_tree(Hive::CurrentUser, "TOP"));
  EXPECT_EQ(reg.open_key(Hive::CurrentUser, "Top", Access::Read).error().code, kErrorFileNotFound);
  EXPECT_EQ(reg.open_key(Hive::CurrentUser, "Top\\Mid\\Leaf", Access::Read).error().code, kErrorFileNotFound);
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, ""), std::vector<std::string>{"Topping"});

  // A key made again after its tree went starts empty.
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Top"));
  EXPECT_EQ(reg.value_names(Hive::CurrentUser, "Top"), std::vector<std::string>{});
  EXPECT_EQ(reg.delete_tree(Hive::CurrentUser, "").error().code, kErrorInvalidParameter);
}

TEST_F(RegistryTest, EnumerationOrderIsStable) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "K"));
  for (const char* name : {"b", "a", "C"}) ASSERT_TRUE(reg.create_key(Hive::CurrentUser, std::string("K\\") + name));
  for (const char* name : {"zeta", "Alpha", "mid"})
    ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "K", name, RegValue::dword(1)));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "K", "ZETA", RegValue::dword(2)));  // keeps its place
  ASSERT_TRUE(reg.delete_value(Hive::CurrentUser, "K", "alpha"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "K", "Alpha", RegValue::dword(3)));  // now last

  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "K"), (std::vector<std::string>{"a", "b", "C"}));
  EXPECT_EQ(reg.value_names(Hive::CurrentUser, "K"), (std::vector<std::string>{"zeta", "mid", "Alpha"}));
  auto all = reg.values(Hive::CurrentUser, "K");
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)[0].value, RegValue::dword(2));
}

TEST_F(RegistryTest, ReadingIntoASmallBufferAsksForMoreData) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "K"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "K", "t", RegValue::sz("12345")));
  std::uint8_t small[4];
  std::size_t needed = 0;
  auto got = reg.get_value_into(Hive::CurrentUser, "K", "t", small, &needed);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, kErrorMoreData);
  EXPECT_EQ(needed, 6u);
  std::uint8_t fits[6];
  got = reg.get_value_into(Hive::CurrentUser, "K", "t", fits, &needed);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type, RegType::Sz);
  EXPECT_EQ(got->size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fits)), "12345");
}

TEST_F(RegistryTest, ClassesRootMergesUserClassesOverMachineClasses) {
  as_admin([&] {
    ASSERT_TRUE(reg.create_key(Hive::LocalMachine, "Software\\Classes\\.pdf\\OpenWithProgids"));
    ASSERT_TRUE(reg.create_key(Hive::LocalMachine, "Software\\Classes\\.pdf\\ShellEx"));
    ASSERT_TRUE(reg.set_value(Hive::LocalMachine, "Software\\Classes\\.pdf", "", RegValue::sz("Machine.Pdf")));
    ASSERT_TRUE(reg.set_value(Hive::LocalMachine, "Software\\Classes\\.pdf", "Content Type", RegValue::sz("application/pdf")));
    ASSERT_TRUE(reg.create_key(Hive::LocalMachine, "Software\\Classes\\MachineOnly"));
  });
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Software\\Classes\\.PDF\\openwithprogids"));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Software\\Classes\\.pdf\\UserOnly"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Software\\Classes\\.pdf", "", RegValue::sz("User.Pdf")));

  EXPECT_EQ(reg.get_text(Hive::ClassesRoot, ".pdf", ""), "User.Pdf");
  EXPECT_EQ(reg.get_text(Hive::ClassesRoot, ".pdf", "content type"), "application/pdf");
  EXPECT_EQ(reg.subkey_names(Hive::ClassesRoot, ".pdf"),
            (std::vector<std::string>{"openwithprogids", "ShellEx", "UserOnly"}));
  EXPECT_EQ(reg.value_names(Hive::ClassesRoot, ".pdf"), (std::vector<std::string>{"", "Content Type"}));
  EXPECT_TRUE(reg.open_key(Hive::ClassesRoot, "MachineOnly", Access::Read));
  EXPECT_EQ(reg.open_key(Hive::ClassesRoot, "Nowhere", Access::Read).error().code, kErrorFileNotFound);

  // The merged view is for reading only, elevated or not.
  set_elevated(true);
  EXPECT_EQ(reg.create_key(Hive::ClassesRoot, ".txt").error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.set_value(Hive::ClassesRoot, ".pdf", "", RegValue::sz("x")).error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.delete_tree(Hive::ClassesRoot, ".pdf").error().code, kErrorAccessDenied);
}

TEST_F(RegistryTest, MachineWritesNeedElevation) {
  EXPECT_FALSE(is_user_an_admin());
  as_admin([&] {
    EXPECT_TRUE(is_user_an_admin());
    ASSERT_TRUE(reg.create_key(Hive::LocalMachine, "Software\\Vendor"));
    ASSERT_TRUE(reg.set_value(Hive::LocalMachine, "Software\\Vendor", "v", RegValue::dword(7)));
  });
  struct Case {
    const char* what;
    std::function<RegResult<void>()> call;
  } cases[] = {
      {"create",
       [&]() -> RegResult<void> {
         auto made = reg.create_key(Hive::LocalMachine, "Software\\Other");
         if (!made) return std::unexpected(made.error());
         return {};
       }},
      {"set", [&] { return reg.set_value(Hive::LocalMachine, "Software\\Vendor", "v", RegValue::dword(8)); }},
      {"delete value", [&] { return reg.delete_value(Hive::LocalMachine, "Software\\Vendor", "v"); }},
      {"delete key", [&] { return reg.delete_key(Hive::LocalMachine, "Software\\Vendor"); }},
      {"delete tree", [&] { return reg.delete_tree(Hive::LocalMachine, "Software"); }},
      {"open for writing", [&] { return reg.open_key(Hive::LocalMachine, "Software\\Vendor", Access::All); }},
  };
  for (const auto& c : cases) {
    auto result = c.call();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, kErrorAccessDenied) << c.what;
  }
  EXPECT_EQ(reg.get_dword(Hive::LocalMachine, "Software\\Vendor", "v"), 7u);
  EXPECT_TRUE(reg.open_key(Hive::LocalMachine, "Software\\Vendor", Access::Read));

  // A key that is not there is looked for first: its writes answer 2, not 5, creating it still 5.
  Case missing[] = {
      {"set", [&] { return reg.set_value(Hive::LocalMachine, "Software\\Gone", "v", RegValue::dword(8)); }},
      {"delete value", [&] { return reg.delete_value(Hive::LocalMachine, "Software\\Gone", "v"); }},
      {"delete key", [&] { return reg.delete_key(Hive::LocalMachine, "Software\\Gone"); }},
      {"delete tree", [&] { return reg.delete_tree(Hive::LocalMachine, "Software\\Gone\\Deeper"); }},
      {"open for writing", [&] { return reg.open_key(Hive::LocalMachine, "Software\\Gone", Access::All); }},
  };
  for (const auto& c : missing) {
    auto result = c.call();
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().code, kErrorFileNotFound) << c.what;
  }
  EXPECT_EQ(reg.delete_value(Hive::LocalMachine, "Software\\Vendor", "none").error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.create_key(Hive::LocalMachine, "Software\\Gone").error().code, kErrorAccessDenied);
}

TEST_F(RegistryTest, DeniedKeysRefuseAccessBelowThemToo) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Open\\Locked\\Inner"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Open\\Locked\\Inner", "v", RegValue::dword(1)));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Open\\ReadOnly"));
  ASSERT_TRUE(reg.deny_key(Hive::CurrentUser, "open\\locked", Access::All));
  ASSERT_TRUE(reg.deny_key(Hive::CurrentUser, "Open\\ReadOnly", Access::Write));

  EXPECT_EQ(reg.get_value(Hive::CurrentUser, "Open\\Locked\\Inner", "v").error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "Open\\Locked").error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.open_key(Hive::CurrentUser, "Open\\Locked", Access::Read).error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.set_value(Hive::CurrentUser, "Open\\ReadOnly", "v", RegValue::dword(1)).error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.create_key(Hive::CurrentUser, "Open\\ReadOnly\\Sub").error().code, kErrorAccessDenied);
  EXPECT_TRUE(reg.open_key(Hive::CurrentUser, "Open\\ReadOnly", Access::Read));
  EXPECT_EQ(reg.open_key(Hive::CurrentUser, "Open\\ReadOnly", Access::All).error().code, kErrorAccessDenied);
  // A tree holding a denied key is left whole.
  EXPECT_EQ(reg.delete_tree(Hive::CurrentUser, "Open").error().code, kErrorAccessDenied);
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "Open"), (std::vector<std::string>{"Locked", "ReadOnly"}));

  ASSERT_TRUE(reg.clear_test_hooks());
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, "Open\\Locked\\Inner", "v"), 1u);
  EXPECT_TRUE(reg.delete_tree(Hive::CurrentUser, "Open"));
}

TEST_F(RegistryTest, AChosenWriteFailsAndChangesNothing) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "App"));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "App", "Keep", RegValue::sz("old")));
  ASSERT_TRUE(reg.fail_writes(Hive::CurrentUser, "app", "keep"));
  ASSERT_TRUE(reg.fail_writes(Hive::CurrentUser, "App\\Broken", std::nullopt, 1013));

  EXPECT_EQ(reg.set_value(Hive::CurrentUser, "App", "KEEP", RegValue::sz("new")).error().code, kErrorWriteFault);
  EXPECT_EQ(reg.delete_value(Hive::CurrentUser, "App", "Keep").error().code, kErrorWriteFault);
  EXPECT_EQ(reg.get_text(Hive::CurrentUser, "App", "Keep"), "old");
  EXPECT_TRUE(reg.set_value(Hive::CurrentUser, "App", "Other", RegValue::sz("fine")));
  EXPECT_EQ(reg.create_key(Hive::CurrentUser, "App\\Broken").error().code, 1013u);
  EXPECT_EQ(reg.open_key(Hive::CurrentUser, "App\\Broken", Access::Read).error().code, kErrorFileNotFound);
}

TEST_F(RegistryTest, ANotificationWakesOnAValueChange) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Themes\\Personalize\\Deep"));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Elsewhere"));
  auto watch = reg.watch_key(Hive::CurrentUser, "Themes\\Personalize", false);
  ASSERT_TRUE(watch);

  // Nothing changed, or only other keys or a subkey's values: the wait runs out.
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Elsewhere", "x", RegValue::dword(1)));
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Themes\\Personalize\\Deep", "x", RegValue::dword(1)));
  EXPECT_EQ(watch->wait(30ms), WaitResult::TimedOut);

  std::thread writer([&] {
    std::this_thread::sleep_for(20ms);
    Registry other(temp.path());
    ASSERT_TRUE(other.set_value(Hive::CurrentUser, "Themes\\Personalize", "AppsUseLightTheme", RegValue::dword(0)));
  });
  EXPECT_EQ(watch->wait(10s), WaitResult::Changed);
  writer.join();

  // A change made between two waits is kept for the next one.
  ASSERT_TRUE(reg.delete_value(Hive::CurrentUser, "Themes\\Personalize", "AppsUseLightTheme"));
  EXPECT_EQ(watch->wait(0ms), WaitResult::Changed);
  EXPECT_EQ(watch->wait(0ms), WaitResult::TimedOut);

  auto tree = reg.watch_key(Hive::CurrentUser, "Themes", true);
  ASSERT_TRUE(tree);
  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Themes\\Personalize\\Deep", "x", RegValue::dword(2)));
  EXPECT_EQ(tree->wait(0ms), WaitResult::Changed);
  ASSERT_TRUE(reg.delete_tree(Hive::CurrentUser, "Themes\\Personalize"));
  EXPECT_EQ(tree->wait(0ms), WaitResult::Changed);
  EXPECT_EQ(watch->wait(0ms), WaitResult::Changed);  // its key is gone
}

TEST_F(RegistryTest, TwoProcessesShareAHive) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Shared"));
  auto watch = reg.watch_key(Hive::CurrentUser, "Shared", false);
  ASSERT_TRUE(watch);
  constexpr int kEach = 40;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens its own connections; it never touches the parent's.
    Registry own(temp.path());
    bool ok = true;
    for (int i = 0; i < kEach; ++i)
      ok = ok && own.set_value(Hive::CurrentUser, "Shared", "child" + std::to_string(i), RegValue::dword(i)).has_value();
    ok = ok && own.create_key(Hive::CurrentUser, "Shared\\FromChild").has_value();
    _exit(ok ? 0 : 1);
  }
  for (int i = 0; i < kEach; ++i)
    EXPECT_TRUE(reg.set_value(Hive::CurrentUser, "Shared", "parent" + std::to_string(i), RegValue::dword(i)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(watch->wait(5s), WaitResult::Changed);
  auto names = reg.value_names(Hive::CurrentUser, "Shared");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u * kEach);
  EXPECT_EQ(reg.get_dword(Hive::CurrentUser, "Shared", "child39"), 39u);
  EXPECT_EQ(reg.subkey_names(Hive::CurrentUser, "Shared"), std::vector<std::string>{"FromChild"});
}

// The watch reads its marks again only after a write; another process's writes must wake it too.
TEST_F(RegistryTest, AnotherProcessesWriteWakesAWatchThatSawNothing) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Watched"));
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Elsewhere"));
  auto watch = reg.watch_key(Hive::CurrentUser, "Watched", false);
  ASSERT_TRUE(watch);
  auto in_child = [&](const std::string& key) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Registry own(temp.path());
      _exit(own.set_value(Hive::CurrentUser, key, "v", RegValue::dword(1)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  EXPECT_EQ(watch->wait(30ms), WaitResult::TimedOut);
  in_child("Elsewhere");
  EXPECT_EQ(watch->wait(30ms), WaitResult::TimedOut);
  in_child("Watched");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(watch->wait(10s), WaitResult::Changed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(watch->wait(0ms), WaitResult::TimedOut);
}

// Reads leave the revision alone; this process's writes and another connection's both move it.
TEST_F(RegistryTest, TheRevisionMovesOnlyWithWrites) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "Kept"));
  auto revision = [&] {
    auto read = reg.revision(Hive::CurrentUser);
    EXPECT_TRUE(read);
    return read.value_or(HiveRevision{});
  };
  const HiveRevision before = revision();
  EXPECT_TRUE(reg.value_names(Hive::CurrentUser, "Kept"));
  EXPECT_EQ(revision(), before);

  ASSERT_TRUE(reg.set_value(Hive::CurrentUser, "Kept", "own", RegValue::dword(1)));
  const HiveRevision after_own = revision();
  EXPECT_NE(after_own, before);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Registry own(temp.path());
    _exit(own.set_value(Hive::CurrentUser, "Kept", "child", RegValue::dword(1)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const HiveRevision after_other = revision();
  EXPECT_EQ(after_other.own, after_own.own);
  EXPECT_NE(after_other, after_own);
}

TEST_F(RegistryTest, HooksReachOtherRegistriesOnTheSameRoot) {
  ASSERT_TRUE(reg.create_key(Hive::CurrentUser, "App"));
  Registry other(temp.path());
  ASSERT_TRUE(other.deny_key(Hive::CurrentUser, "App", Access::Read));
  EXPECT_EQ(reg.value_names(Hive::CurrentUser, "App").error().code, kErrorAccessDenied);
}

}  // namespace
}  // namespace tavlin::platform
