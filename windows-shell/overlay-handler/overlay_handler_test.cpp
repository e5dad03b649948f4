// The overlay module as Explorer uses it: registered, found through its identifiers, loaded by class
// id through the COM runtime and asked about files of a snapshot the program's writer wrote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <sstream>

#include "base/utf8.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/registry/registry.h"
#include "testing/shell_host/shell_host.h"
#include "testing/shell_host/shell_test_env.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

// POSIX leaves this declaration to the program; run() passes it on so that the child gets the
// test's own environment.
extern char** environ;

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;
using platform::ComPtr;
using platform::Hive;
using tavlin::testing::call_module_export;
using tavlin::testing::create_registered;
using tavlin::testing::snapshot_entry;

constexpr std::string_view kUserOverlays =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

// The output and exit status of a program run with its argument vector.
std::pair<std::string, int> run(std::vector<std::string> args) {
  // The process id keeps test processes that run at the same time apart; within one process each
  // run removes its file before the next.
  fs::path out = fs::temp_directory_path() / ("shell-host-out-" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only descriptor 1 is redirected, so the child's error output is not part of the returned text.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must stay unchanged until the spawn; the list
  // has to end with a null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Stays -1 when the spawn fails. Its low seven bits are all set, which does not decode as a
  // normal exit, so the function then returns -1.
  int status = -1;
  // There is no search through PATH, so the first argument must be a path. Waiting for the child
  // here ensures its output is complete before it is read.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::string text = tavlin::testing::read_file(out);
  fs::remove(out);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class OverlayHandler : public ::testing::Test {
 protected:
  // Each test starts with the module registered, IndexPath set and a snapshot published there. The
  // handlers find the snapshot through IndexPath, so both have to be in place before a badge is
  // asked for.
  void SetUp() override {
    ASSERT_EQ(call_module_export(KZT_OVERLAY_MODULE, "DllRegisterServer").hr, S_OK);
    ASSERT_TRUE(platform::registry().create_key(Hive::CurrentUser, kProgramKey));
    ASSERT_TRUE(platform::registry().set_value(Hive::CurrentUser, kProgramKey, "IndexPath",
                                               platform::RegValue::sz(env.index_path().string())));
    // One file for each status of interest. "Proven" with a capital is there to show that the
    // status is compared exactly, and "not_queued" is a status without a badge.
    ASSERT_TRUE(write_explorer_snapshot(env.index_path(),
                                        {snapshot_entry("c:/work/pending.txt", "pending"), snapshot_entry("c:/work/proven.txt", "proven"),
                                         snapshot_entry("c:/work/listed.txt", "listed"), snapshot_entry("c:/work/later.txt", "not_queued"),
                                         snapshot_entry("c:/work/capital.txt", "Proven")},
                                        {"c:/work"}, true));
  }

  // Goes through the registered class id, not a direct call into the module, so it also tests the
  // registration. A failure is recorded with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  ComPtr<IShellIconOverlayIdentifier> overlay(const ClassId& id) {
    ComPtr<IShellIconOverlayIdentifier> handler;
    EXPECT_EQ(create_registered(std::string(id.text), IID_IShellIconOverlayIdentifier, handler.put()), S_OK);
    return handler;
  }

  tavlin::testing::ShellTestEnv env;
};

TEST_F(OverlayHandler, RegistrationGivesEachClassItsOwnIdentifier) {
  auto classes = tavlin::testing::overlay_classes();
  ASSERT_EQ(classes.size(), 2u);
  // The blank sorts before "O", so the stamping class comes first although the module lists it
  // second.
  EXPECT_EQ(classes[0].identifier, "  OrvikFilesStamping");
  EXPECT_EQ(classes[0].clsid, kStampingOverlayClass.text);
  EXPECT_EQ(classes[1].identifier, "OrvikFilesProven");
  EXPECT_EQ(classes[1].clsid, kStampedOverlayClass.text);
  auto& registry = platform::registry();
  auto inproc = "Software\\Classes\\CLSID\\" + std::string(kStampedOverlayClass.text) + "\\InprocServer32";
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, inproc, ""), fs::absolute(KZT_OVERLAY_MODULE).string());
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, inproc, "ThreadingModel"), "Apartment");
  // Both classes register the same display name, so the stamping class carries the "proven badge"
  // text too.
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + std::string(kStampingOverlayClass.text), ""),
            "Orvik Files -- proven badge");

  // The second round finds nothing left to remove and must still succeed.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call_module_export(KZT_OVERLAY_MODULE, "DllUnregisterServer").hr, S_OK);
  EXPECT_TRUE(tavlin::testing::overlay_classes().empty());
  EXPECT_FALSE(registry.open_key(Hive::CurrentUser, inproc, platform::Access::Read));
}

TEST_F(OverlayHandler, EachClassBadgesItsStatuses) {
  auto stamped = overlay(kStampedOverlayClass);
  auto stamping = overlay(kStampingOverlayClass);
  ASSERT_TRUE(stamped && stamping);
  // The paths mix separators and letter case to show that the look-up evens both out:
  // "C:\Work\Pending.TXT" finds "c:/work/pending.txt". The folder "c:/work" is a root but not an
  // entry, so it gets no badge. The last path ends in an unpaired surrogate, which fails the
  // strict conversion and must not match the proven file it otherwise spells.
  struct Case {
    std::u16string path;
    HRESULT stamped;
    HRESULT stamping;
  } cases[] = {
      {u"C:\\Work\\Pending.TXT", S_FALSE, S_OK},
      {u"c:/work/proven.txt", S_OK, S_FALSE},
      {u"C:\\WORK\\LISTED.txt", S_OK, S_FALSE},
      {u"c:/work/later.txt", S_FALSE, S_FALSE},
      {u"c:/work/capital.txt", S_FALSE, S_FALSE},
      {u"c:/work", S_FALSE, S_FALSE},
      {u"c:/elsewhere.txt", S_FALSE, S_FALSE},
      {std::u16string(u"c:/work/proven.txt") + u'\xD800', S_FALSE, S_FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stamped->IsMemberOf(reinterpret_cast<LPCWSTR>(c.path.c_str()), 0), c.stamped) << utf8_from_utf16(c.path);
    EXPECT_EQ(stamping->IsMemberOf(reinterpret_cast<LPCWSTR>(c.path.c_str()), 0), c.stamping) << utf8_from_utf16(c.path);
  }
  EXPECT_EQ(stamped->IsMemberOf(nullptr, 0), S_FALSE);
}

TEST_F(OverlayHandler, NoBadgeWhileTheShellIsSwitchedOffOrWithoutIndexPath) {
  auto stamped = overlay(kStampedOverlayClass);
  // The handler already exists, so this shows that IndexPath is read at each question and not once
  // at creation.
  platform::registry().delete_value(Hive::CurrentUser, kProgramKey, "IndexPath");
  EXPECT_EQ(stamped->IsMemberOf(u"c:/work/proven.txt", 0), S_FALSE);

  tavlin::testing::ShellTestEnv other;
  ASSERT_EQ(call_module_export(KZT_OVERLAY_MODULE, "DllRegisterServer").hr, S_OK);
  ASSERT_TRUE(platform::registry().create_key(Hive::CurrentUser, kProgramKey));
  ASSERT_TRUE(platform::registry().set_value(Hive::CurrentUser, kProgramKey, "IndexPath",
                                             platform::RegValue::sz(other.index_path().string())));
  // The entry is proven but the snapshot says the shell is off, so the S_FALSE below can only come
  // from that switch, given that the entry itself would earn the badge.
  ASSERT_TRUE(write_explorer_snapshot(other.index_path(), {snapshot_entry("c:/work/proven.txt", "proven")}, {}, false));
  EXPECT_EQ(stamped->IsMemberOf(u"c:/work/proven.txt", 0), S_FALSE);
}

TEST_F(OverlayHandler, OverlayInfoNamesTheIconBesideTheModule) {
  auto stamped = overlay(kStampedOverlayClass);
  auto stamping = overlay(kStampingOverlayClass);
  std::array<WCHAR, 260> buffer{};
  int index = -1;
  DWORD flags = 0;
  ASSERT_EQ(stamped->GetOverlayInfo(buffer.data(), 260, &index, &flags), S_OK);
  fs::path folder = fs::absolute(KZT_OVERLAY_MODULE).parent_path();
  EXPECT_EQ(utf8_from_utf16(buffer.data()), (folder / "overlay-proven.ico").string());
  EXPECT_TRUE(fs::exists(utf8_from_utf16(buffer.data())));
  EXPECT_EQ(index, 0);
  // The flag says that the file name alone identifies the icon; the index is just set to 0.
  EXPECT_EQ(flags, ISIOI_ICONFILE);
  ASSERT_EQ(stamping->GetOverlayInfo(buffer.data(), 260, &index, &flags), S_OK);
  EXPECT_EQ(utf8_from_utf16(buffer.data()), (folder / "overlay-stamping.ico").string());

  // Five units cannot hold the path. The call must fail without writing a cut-off name, so the
  // first unit is still 0.
  std::array<WCHAR, 5> small{};
  EXPECT_EQ(stamped->GetOverlayInfo(small.data(), 5, &index, &flags), E_FAIL);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(stamped->GetOverlayInfo(buffer.data(), 260, nullptr, &flags), E_POINTER);
  int priority = 0;
  EXPECT_EQ(stamped->GetPriority(&priority), S_OK);
  // The two badges share one priority; a file has one status, so they never compete for it.
  EXPECT_EQ(priority, 50);
  EXPECT_EQ(stamping->GetPriority(&priority), S_OK);
  EXPECT_EQ(priority, 50);
}

TEST_F(OverlayHandler, ExportsAndClassObjects) {
  EXPECT_EQ(call_module_export(KZT_OVERLAY_MODULE, "DllCanUnloadNow").hr, S_FALSE);
  // Lists the symbols the module defines in its dynamic table, which is what other modules can see
  // of it.
  auto [names, status] = run({"/usr/bin/nm", "-D", "--defined-only", KZT_OVERLAY_MODULE});
  ASSERT_EQ(status, 0);
  std::vector<std::string> exported;
  std::istringstream lines(names);
  // Each line holds three fields, address, kind and name; reading by blanks stops at the end of
  // the text.
  for (std::string address, kind, name; lines >> address >> kind >> name;) exported.push_back(name);
  // nm sorts by name, so the expected list is in that order, and one extra exported symbol makes
  // the comparison fail.
  EXPECT_EQ(exported, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                "DllUnregisterServer", "kzt_overlay_handler_marker"}));

  ComPtr<IClassFactory> factory;
  // Starts non-null, so the null found at the end must have been written by one of the calls.
  void* out = &out;
  // The column handler class belongs to another module, which this test never registers.
  EXPECT_EQ(CoGetClassObject(kColumnHandlerClass.id, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoGetClassObject(kStampedOverlayClass.id, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put()),
            S_OK);
  // The factory itself offers IClassFactory, but the overlay object it creates does not.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST_F(OverlayHandler, AFailedRegistryWriteGivesEFailWithItsMessage) {
  // Makes writes under this one key fail with code 5, so the registration breaks off on the
  // stamped class's module path.
  ASSERT_TRUE(platform::registry().fail_writes(
      Hive::CurrentUser, "Software\\Classes\\CLSID\\" + std::string(kStampedOverlayClass.text) + "\\InprocServer32",
      std::nullopt, 5));
  auto result = call_module_export(KZT_OVERLAY_MODULE, "DllRegisterServer");
  EXPECT_EQ(result.hr, E_FAIL);
  // Only the end is compared, because the text before it is the system's wording for the code.
  EXPECT_TRUE(result.message.ends_with(" (os error 5)")) << result.message;
}

TEST_F(OverlayHandler, ACopyOfTheModuleRegistersItsOwnPath) {
  // The folder name contains a blank, and the copy lies elsewhere, so a path fixed at build time
  // or cut at a blank would not pass.
  fs::path copy = env.root() / "other install" / "kzt_overlay_handler.so";
  fs::create_directories(copy.parent_path());
  fs::copy_file(KZT_OVERLAY_MODULE, copy);
  ASSERT_EQ(call_module_export(copy.string(), "DllRegisterServer").hr, S_OK);
  auto inproc = "Software\\Classes\\CLSID\\" + std::string(kStampingOverlayClass.text) + "\\InprocServer32";
  EXPECT_EQ(platform::registry().get_text(Hive::CurrentUser, inproc, ""), copy.string());
}

TEST_F(OverlayHandler, TheHostProgramShowsBadges) {
  auto [out, status] = run({SHELL_HOST_PROGRAM, "badges", "C:\\Work\\Proven.txt", "c:/work/pending.txt", "c:/none"});
  EXPECT_EQ(status, 0);
  // The paths come back as they were typed. The stamping line has three blanks after its colon:
  // one separator and the identifier's own two leading spaces.
  EXPECT_EQ(out, "C:\\Work\\Proven.txt: OrvikFilesProven\nc:/work/pending.txt:   OrvikFilesStamping\nc:/none: (none)\n");
}

}  // namespace
}  // namespace tavlin::shell
