#include "app/explorer/user_extensions.h"

#include <algorithm>

#include "app/explorer/machine_registration.h"
#include "app/explorer/registry_fixture_test.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
namespace fs = std::filesystem;

const std::string kCommandServer =
    "Software\\Classes\\CLSID\\" + std::string(shell::kExplorerCommandClass.text) + "\\InprocServer32";
const std::string kColumnServer =
    "Software\\Classes\\CLSID\\" + std::string(shell::kColumnHandlerClass.text) + "\\InprocServer32";
const std::string kFileVerb = "Software\\Classes\\*\\shell\\OrvikFiles";

class UserExtensions : public RegistryFixture {
 protected:
  void SetUp() override {
    make_module(kContextMenuModule);
    make_module(kColumnModule);
  }
  std::optional<RegistrationResult> run(bool columns, bool menu, const fs::path& folder = {}) {
    out.clear();
    err.clear();
    return register_user_extensions({columns, menu, folder.empty() ? install : folder, install / "orvik_files_garrowick"},
                                    verbs, sink);
  }

  std::vector<std::string> out, err, verb_calls;
  bool verb_current = false;
  AddVerbOperations verbs{[this](const fs::path&) { verb_calls.push_back("current"); return verb_current; },
                          [this](const fs::path&) -> std::expected<void, std::string> {
                            verb_calls.push_back("add");
                            return {};
                          },
                          [this] {
                            verb_calls.push_back("remove");
                            return std::vector<std::string>{"removed Tavlin.AddToTavlin"};
                          }};
  OutputLines sink{[this](std::string_view l) { out.emplace_back(l); }, [this](std::string_view l) { err.emplace_back(l); }};
};

TEST(InstallFolderRule, OwnershipNeedsTheSeparatorAndIgnoresQuotesAndCase) {
  struct Case {
    const char* registered;
    const char* folder;
    bool ours;
  } cases[] = {
      {"/opt/Tavlin/shell/kzt_context_menu.so", "/opt/Tavlin", true},
      {"\"/OPT/TAVLIN/SHELL/KZT_CONTEXT_MENU.SO\"", "/opt/Tavlin", true},
      {"/opt/Tavlin/shell/x.so", "/opt/Tavlin/", true},
      {"/opt/Tavlin2/shell/x.so", "/opt/Tavlin/", false},
      {"/opt/Tavlin", "/opt/Tavlin", false},
      {"/anything/x.so", "/", false},
      {"/anything/x.so", "", false},
      {"shell/x.so", "shell/..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_under_install_folder(c.registered, c.folder), c.ours) << c.registered << " in " << c.folder;
}

TEST_F(UserExtensions, BothPartsRegisterThenAreCurrentAndAHandEditRewritesThem) {
  auto menu = run(true, true);
  ASSERT_TRUE(menu && *menu);
  EXPECT_EQ((*menu)->kind, OutcomeKind::Registered);
  EXPECT_EQ(out, (std::vector<std::string>{
                     "shell_ext: right-click Add to Tavlin registered (the old Copy to Tavlin folder item removed)",
                     "shell_ext: context menu Registered", "shell_ext: columns Registered"}));
  EXPECT_EQ(text(Hive::CurrentUser, kCommandServer), module_path(kContextMenuModule));
  EXPECT_EQ(text(Hive::CurrentUser, kColumnServer), module_path(kColumnModule));
  EXPECT_EQ(text(Hive::CurrentUser, "Software\\Classes\\Directory\\shell\\OrvikFiles", "SubCommands"), "");
  EXPECT_EQ(text(Hive::ClassesRoot, "Folder\\shellex\\ColumnHandlers\\" + std::string(shell::kColumnHandlerClass.text)),
            "Orvik Files columns");

  const auto written = dump(Hive::CurrentUser);
  verb_current = true;
  menu = run(true, true);
  EXPECT_EQ((*menu)->kind, OutcomeKind::AlreadyCurrent);
  EXPECT_EQ(out, (std::vector<std::string>{"shell_ext: context menu AlreadyCurrent", "shell_ext: columns AlreadyCurrent"}));
  EXPECT_EQ(dump(Hive::CurrentUser), written);

  put(Hive::CurrentUser, kFileVerb, "MUIVerb", RegValue::sz("Other"));
  EXPECT_EQ((*run(true, true))->kind, OutcomeKind::Registered);
  EXPECT_EQ(dump(Hive::CurrentUser), written);
}

TEST_F(UserExtensions, ASmallModuleIsNoDllAndSkipsTheVerb) {
  make_module(kContextMenuModule, 1023);
  make_module(kColumnModule, 1023);
  auto menu = run(true, true);
  EXPECT_EQ((*menu)->kind, OutcomeKind::NoDll);
  EXPECT_EQ(out, (std::vector<std::string>{"shell_ext: context menu NoDll", "shell_ext: columns NoDll"}));
  EXPECT_TRUE(verb_calls.empty());
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());
}

TEST_F(UserExtensions, AnotherInstallsClassesAreNeitherOverwrittenNorDeleted) {
  const std::string other_menu = (temp / "other" / "shell" / "kzt_context_menu.so").string();
  const std::string other_columns = (temp / "other" / "shell" / "kzt_column_handler.so").string();
  put(Hive::CurrentUser, kCommandServer, "", RegValue::sz(other_menu));
  put(Hive::CurrentUser, kColumnServer, "", RegValue::sz(other_columns));
  put(Hive::CurrentUser, kFileVerb, "ExplorerCommandHandler", RegValue::sz(std::string(shell::kExplorerCommandClass.text)));
  const auto before = dump(Hive::CurrentUser);

  auto menu = run(true, true);
  EXPECT_EQ(**menu, (RegistrationOutcome{OutcomeKind::LeftOther, other_menu}));
  EXPECT_EQ(err, (std::vector<std::string>{
                     "shell_ext: left a context menu registration that isn't this install's: " + other_menu,
                     "shell_ext: left a column registration that isn't this install's: " + other_columns}));
  EXPECT_EQ(dump(Hive::CurrentUser), before);

  EXPECT_FALSE(run(false, false));
  EXPECT_EQ(out, std::vector<std::string>{"shell_ext: removed Tavlin.AddToTavlin"});
  EXPECT_EQ(err, (std::vector<std::string>{"shell_ext: left a registration that isn't this install's (" + other_menu + ")",
                                           "shell_ext: left a registration that isn't this install's (" + other_columns + ")"}));
  EXPECT_EQ(dump(Hive::CurrentUser), before);
}

TEST_F(UserExtensions, SwitchedOffOursGoesWithTheOldPerUserBadge) {
  run(true, true);
  const std::string badge = "Software\\Classes\\CLSID\\" + std::string(shell::kStampedOverlayClass.text);
  const std::string old_id = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\OrvikFilesProven";
  put(Hive::CurrentUser, badge + "\\InprocServer32", "", RegValue::sz(module_path(kOverlayModule)));
  put(Hive::CurrentUser, old_id, "", RegValue::sz(std::string(shell::kStampedOverlayClass.text)));
  // A shell key of the same name that is not our command stays.
  put(Hive::CurrentUser, "Software\\Classes\\Directory\\shell\\OrvikFiles", "ExplorerCommandHandler", RegValue::sz("{other}"));

  EXPECT_FALSE(run(false, false));
  EXPECT_TRUE(err.empty());
  EXPECT_EQ(verb_calls.back(), "remove");
  EXPECT_EQ(dump(Hive::CurrentUser),
            (std::map<std::string, std::string>{
                {"Software\\Classes\\Directory\\shell\\OrvikFiles|ExplorerCommandHandler", "1:{other}" + std::string(1, '\0')},
                {"Software\\Classes\\Directory\\shell\\OrvikFiles|MUIVerb", "1:Tavlin" + std::string(1, '\0')},
                {"Software\\Classes\\Directory\\shell\\OrvikFiles|SubCommands", "1:" + std::string(1, '\0')}}));
}

// The badges registered machine-wide name the per-user classes: the Explorer switch and the
// non-elevated removal leave them, and the switch turned on writes back one that went missing.
TEST_F(UserExtensions, TheMachineWideBadgesKeepTheirPerUserClasses) {
  make_module(kOverlayModule);
  as_admin([&] { EXPECT_EQ(register_badges(install), "badges: registered (amber while stamping, green once stamped)"); });
  const std::string stamped = std::string(shell::kStampedOverlayClass.text);
  const std::string stamping = std::string(shell::kStampingOverlayClass.text);
  const auto server = [](const std::string& clsid) { return read_inproc_server(Hive::CurrentUser, clsid); };
  ASSERT_EQ(server(stamped), module_path(kOverlayModule));

  run(false, true);
  EXPECT_EQ(server(stamped), module_path(kOverlayModule)) << "switched off";
  run(true, true);
  EXPECT_TRUE(remove_badges(false, install, {}).empty());
  EXPECT_EQ(server(stamped), module_path(kOverlayModule)) << "the per-user removal";
  EXPECT_EQ(server(stamping), module_path(kOverlayModule));
  EXPECT_TRUE(badges_registered(true));

  platform::registry().delete_tree(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + stamped);
  run(true, true);
  EXPECT_EQ(server(stamped), module_path(kOverlayModule)) << "switched on, the class is back";
  EXPECT_TRUE(std::ranges::find(out, "shell_ext: badges Registered") != out.end()) << ::testing::PrintToString(out);

  as_admin([&] { EXPECT_TRUE(remove_badges(true, install, {}).empty()); });
  EXPECT_FALSE(server(stamped)) << "with the identifiers gone, the classes go";
}

TEST_F(UserExtensions, AnInstallFolderThatOwnsNothingWritesAndDeletesNothing) {
  run(true, true, install);
  const auto registered = dump(Hive::CurrentUser);
  for (const fs::path& folder : {fs::path("/"), fs::path("relative")}) {
    auto menu = register_user_extensions({true, true, folder, "/x/prog"}, verbs, sink);
    EXPECT_EQ((*menu)->kind, OutcomeKind::NoDll) << folder;
    register_user_extensions({false, false, folder, "/x/prog"}, verbs, sink);
    EXPECT_EQ(dump(Hive::CurrentUser), registered) << folder;
  }
  platform::registry().delete_tree(Hive::CurrentUser, "Software");
  auto menu = register_user_extensions({true, true, fs::path(), ""}, verbs, sink);
  EXPECT_EQ((*menu)->kind, OutcomeKind::NoDll);
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());
}

}  // namespace
}  // namespace tavlin::app
