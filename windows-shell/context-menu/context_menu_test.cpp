// The context-menu module through the shell host: the menu's state and verbs, the launch of the
// program, and the Properties page run through the page stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "base/utf8.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/shell_standins.h"
#include "platform/registry/registry.h"
#include "testing/shell_host/shell_host.h"
#include "testing/shell_host/shell_test_env.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/context-menu/dialog_template.h"
#include "windows-shell/context-menu/page_texts.h"
#include "windows-shell/context-menu/stamp_date.h"
#include "windows-shell/context-menu/verb_launch.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;
using platform::ComPtr;
using platform::Hive;
using platform::RegValue;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

// TZ for one test; the process's zone is put back after it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

class ContextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& registry = platform::registry();
    ASSERT_EQ(tavlin::testing::call_module_export(KZT_MENU_MODULE, "DllRegisterServer").hr, S_OK);
    const std::string shell_key_path = "Software\\Classes\\*\\shell\\OrvikFiles";
    ASSERT_TRUE(registry.create_key(Hive::CurrentUser, shell_key_path));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, shell_key_path, "ExplorerCommandHandler",
                                   RegValue::sz(std::string(kExplorerCommandClass.text))));
    ASSERT_TRUE(registry.create_key(Hive::CurrentUser, kProgramKey));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "IndexPath", RegValue::sz(env.index_path().string())));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "ExePath", RegValue::sz(ARGV_RECORDER)));
    ::setenv("ARGV_RECORD", record.c_str(), 1);
    write_file(files / "tracked.txt", "a");
    write_file(files / "second.txt", "b");
    write_file(files / "untracked.txt", "c");
    fs::create_directories(files / "folder");
    write_file(env.log_folder() / "shell-trace.on", "");
    std::vector<SnapshotEntry> entries;
    for (const char* name : {"tracked.txt", "second.txt", "folder"}) {
      entries.push_back({shell_key((files / name).string()), "proven", "Laptop", std::string(64, 'a'), "r1",
                         "2024-03-05T14:07:09Z", "3", "Link"});
    }
    ASSERT_TRUE(write_explorer_snapshot(env.index_path(), entries, {}, true));
  }
  void TearDown() override { ::unsetenv("ARGV_RECORD"); }

  ComPtr<IExplorerCommand> root() {
    ComPtr<IExplorerCommand> command;
    EXPECT_EQ(tavlin::testing::create_registered(std::string(kExplorerCommandClass.text), IID_IExplorerCommand,
                                                 command.put()),
              S_OK);
    return command;
  }
  ComPtr<IShellItemArray> items(std::initializer_list<const char*> names) {
    std::vector<std::u16string> paths;
    for (const char* n : names) paths.push_back(utf16_from_utf8((files / n).string()));
    ComPtr<IShellItemArray> array;
    *array.put_typed() = platform::make_shell_item_array(paths);
    return array;
  }
  std::string trace() { return read_file(env.log_folder() / "shell-trace.log"); }
  std::string path_of(const char* name) { return (files / name).string(); }
  // The argument lists the recorder wrote, waiting a little for the started program to finish.
  std::vector<std::vector<std::string>> launches(std::size_t expected) {
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 2000; ++i) {
      runs.clear();
      std::string text = fs::exists(record) ? read_file(record) : "";
      std::size_t start = 0;
      for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> args;
        std::string line = text.substr(start, end - start);
        for (std::size_t a = 0, z; (z = line.find('\0', a)) != std::string::npos; a = z + 1) args.push_back(line.substr(a, z - a));
        runs.push_back(args);
      }
      if (runs.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return runs;
  }

  tavlin::testing::ShellTestEnv env;
  fs::path files = env.root() / "Files";
  fs::path record = env.root() / "argv.txt";
};

TEST_F(ContextMenu, StateShowsTheMenuOnlyForOneTrackedFile) {
  auto command = root();
  struct Case {
    std::vector<const char*> names;
    bool null_array;
    EXPCMDSTATE state;
    std::string line;
  } cases[] = {
      {{"tracked.txt"}, false, ECS_ENABLED,
       "GetState Root count=1 kind=File path=Some(\"" + path_of("tracked.txt") + "\") tracked=true -> 0"},
      {{"tracked.txt", "second.txt"}, false, ECS_HIDDEN, "GetState Root count=2 kind=File path=None tracked=false -> 2"},
      {{"folder"}, false, ECS_HIDDEN,
       "GetState Root count=1 kind=Folder path=Some(\"" + path_of("folder") + "\") tracked=true -> 2"},
      {{"untracked.txt"}, false, ECS_HIDDEN,
       "GetState Root count=1 kind=File path=Some(\"" + path_of("untracked.txt") + "\") tracked=false -> 2"},
      {{}, true, ECS_HIDDEN, "GetState Root count=0 kind=Unknown path=None tracked=false -> 2"},
  };
  for (const auto& c : cases) {
    ComPtr<IShellItemArray> array;
    if (!c.null_array) {
      std::vector<std::u16string> paths;
      for (const char* n : c.names) paths.push_back(utf16_from_utf8(path_of(n)));
      *array.put_typed() = platform::make_shell_item_array(paths);
    }
    EXPCMDSTATE state = 99;
    ASSERT_EQ(command->GetState(array.get(), 1, &state), S_OK);
    EXPECT_EQ(state, c.state) << c.line;
    EXPECT_NE(trace().find(c.line + "\n"), std::string::npos) << c.line;
  }
}

TEST_F(ContextMenu, ACallThatMayNotBeSlowAnswersOnlyFromTheCache) {
  auto command = root();
  auto one = items({"tracked.txt"});
  EXPCMDSTATE state = 99;
  ASSERT_EQ(command->GetState(one.get(), 0, &state), S_OK);
  EXPECT_EQ(state, ECS_HIDDEN);
  ASSERT_EQ(command->GetState(one.get(), 1, &state), S_OK);
  EXPECT_EQ(state, ECS_ENABLED);
  ASSERT_EQ(command->GetState(one.get(), 0, &state), S_OK);
  EXPECT_EQ(state, ECS_ENABLED);
}

TEST_F(ContextMenu, TheRootEnumeratesFiveVerbs) {
  EXPECT_EQ(tavlin::testing::menu_titles({path_of("tracked.txt")}),
            (std::vector<std::string>{"Tavlin", "  Open on the web", "  Share\u2026", "  Send\u2026", "  Stamp details",
                                      "---", "  Copy link"}));
  EXPECT_TRUE(tavlin::testing::menu_titles({path_of("untracked.txt")}).empty());

  auto command = root();
  ComPtr<IEnumExplorerCommand> verbs;
  ASSERT_EQ(command->EnumSubCommands(verbs.put_typed()), S_OK);
  IExplorerCommand* got[10] = {};
  ULONG fetched = 0;
  EXPECT_EQ(verbs->Next(10, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 5u);
  ComPtr<IEnumExplorerCommand> none;
  EXPECT_EQ(got[0]->EnumSubCommands(none.put_typed()), E_NOTIMPL);
  EXPCMDFLAGS flags = 99;
  EXPECT_EQ(got[0]->GetFlags(&flags), S_OK);
  EXPECT_EQ(flags, ECF_DEFAULT);
  LPWSTR icon = nullptr;
  EXPECT_EQ(got[0]->GetIcon(nullptr, &icon), E_NOTIMPL);
  EXPECT_EQ(got[0]->GetToolTip(nullptr, &icon), E_NOTIMPL);
  GUID name{1, 2, 3, {4}};
  EXPECT_EQ(got[0]->GetCanonicalName(&name), S_OK);
  EXPECT_TRUE(name == GUID{});
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
  EXPECT_EQ(verbs->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(verbs->Skip(100), S_OK);
  EXPECT_EQ(verbs->Reset(), S_OK);
  ComPtr<IEnumExplorerCommand> copy;
  ASSERT_EQ(verbs->Clone(copy.put_typed()), S_OK);
  EXPECT_EQ(copy->Next(5, got, nullptr), S_OK);
  for (int i = 0; i < 5; ++i) got[i]->Release();
  EXPECT_EQ(verbs->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_NE(trace().find("EnumSubCommands\n"), std::string::npos);
  EXPECT_NE(trace().find("GetFlags OpenOnTheWeb -> 0\n"), std::string::npos);
  EXPECT_NE(trace().find("GetTitle Root count=1\n"), std::string::npos);
}

TEST_F(ContextMenu, VerbsStartTheProgramWithTheWordAndThePathAsOneArgument) {
  std::string odd = "say \"hi\" now\\";
  write_file(files / odd, "x");
  ComPtr<IEnumExplorerCommand> verbs;
  ASSERT_EQ(root()->EnumSubCommands(verbs.put_typed()), S_OK);
  IExplorerCommand* got[5] = {};
  ASSERT_EQ(verbs->Next(5, got, nullptr), S_OK);
  auto details = items({"tracked.txt"});
  EXPECT_EQ(got[3]->Invoke(details.get(), nullptr), S_OK);
  auto two = items({"tracked.txt", "second.txt"});
  EXPECT_EQ(got[0]->Invoke(two.get(), nullptr), S_OK);
  std::vector<std::u16string> odd_path{utf16_from_utf8((files / odd).string())};
  ComPtr<IShellItemArray> odd_items;
  *odd_items.put_typed() = platform::make_shell_item_array(odd_path);
  EXPECT_EQ(got[0]->Invoke(odd_items.get(), nullptr), S_OK);
  for (auto* g : got) g->Release();
  auto runs = launches(2);
  ASSERT_EQ(runs.size(), 2u);
  // The two programs run at once, so either may record first.
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs[0], (std::vector<std::string>{"--web", "details", path_of("tracked.txt")}));
  EXPECT_EQ(runs[1], (std::vector<std::string>{"--web", "open", (files / odd).string()}));
}

TEST_F(ContextMenu, AnExePathThatIsNotAnAbsoluteFileStartsNothing) {
  for (const char* exe : {"argv_recorder", "/no/such/program", "/tmp"}) {
    ASSERT_TRUE(platform::registry().set_value(Hive::CurrentUser, kProgramKey, "ExePath", RegValue::sz(exe)));
    launch_verb(path_of("tracked.txt"), kOpenWord);
  }
  EXPECT_FALSE(fs::exists(record));
}

TEST(VerbParameters, TheShellsParameterText) {
  EXPECT_EQ(verb_parameters("C:\\Users\\a\\b.txt", kDetailsWord), "--web details \"C:\\Users\\a\\b.txt\"");
  EXPECT_EQ(verb_parameters("D:\\", kOpenWord), "--web open \"D:\\\\\"");
  EXPECT_EQ(verb_parameters("", 4), "--web copy \"\"");
}

TEST(StampDate, ProvenOnTextsAndZoneLabels) {
  ZoneScope zone("Europe/Berlin");
  struct Case {
    const char* proven_on;
    std::optional<std::string> date;
  } cases[] = {
      {"2024-03-05T14:07:09Z", "2024-03-05 15:07 CET"},
      {"2024-07-05T14:07:09Z", "2024-07-05 16:07 CEST"},
      {" 2024-03-05 14:07:09.123+00:00 ", "2024-03-05 15:07 CET"},
      {"2024-03-05T14:07:60Z", "2024-03-05 15:07 CET"},
      {"2024-03-05T14:07:09+01:00", std::nullopt},
      {"2024-13-05T14:07:09Z", std::nullopt},
      {"2024-03-05", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp_date(c.proven_on), c.date) << c.proven_on;
  EXPECT_EQ(zone_label("W. Europe Standard Time"), "WEST");
  EXPECT_EQ(zone_label("Pacific Daylight Time"), "PDT");
  EXPECT_EQ(zone_label("(UTC) Coordinated Universal Time"), "CUT");
  EXPECT_EQ(zone_label(" CEST "), "CEST");
}

TEST(PageTexts, FromTheEntryAlone) {
  ZoneScope zone("Europe/Berlin");
  EntryFields proven{"proven", "Laptop", "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef", "r1",
                     "2024-03-05T14:07:09Z", "3", " Link "};
  EXPECT_EQ(page_texts(proven), (PageTexts{"Existed by 2024-03-05 15:07 CET", "01234567 89abcdef 01234567 89ABCDEF",
                                           "Version 3 \u00B7 current 2024-03-05 15:07 CET",
                                           "Laptop \u00B7 this computer", "Link"}));
  EntryFields bare{"proven", "\u2014", "12-34", "", "2024-03-05T14:07:09+01:00", "", ""};
  EXPECT_EQ(page_texts(bare), (PageTexts{"Stamped", "1234", "This computer has not read its versions yet",
                                         "Only this folder", "Only you"}));
  EntryFields pending{"pending", "", "", "", "2024-03-05T14:07:09Z", "+7", ""};
  EXPECT_EQ(page_texts(pending).stamp_line, "Stamping\u2026");
  EXPECT_EQ(page_texts(pending).version_line, "Version 7 \u00B7 current 2024-03-05 15:07 CET");
  EXPECT_EQ(page_texts(pending).places, "This computer");
  EXPECT_EQ(page_texts(EntryFields{"not_queued", "", "", "", "", "4294967296", ""}).stamp_line, "Not stamped yet");
  EXPECT_EQ(page_texts(EntryFields{"not_queued", "", "", "", "", "4294967296", ""}).version_line,
            "This computer has not read its versions yet");
}

}  // namespace
}  // namespace tavlin::shell
