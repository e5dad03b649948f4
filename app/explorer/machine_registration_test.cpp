#include "app/explorer/machine_registration.h"

#include "app/explorer/registry_fixture_test.h"
#include "base/text.h"
#include "platform/shell/property_schemas.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
namespace fs = std::filesystem;

const std::string kHandlers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
const std::string kOriginal = "Software\\Velquist\\OrvikFilesGarrowick\\OriginalHandlers";
const std::string kOurs(shell::kPropertyHandlerClass.text);
const std::string kOther = "{11111111-2222-3333-4444-555555555555}";
const std::string kFolderType = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderTypes\\{A3F1D2B4-6C7E-4B58-9E21-5D0F8C3A7E19}";
const std::string kGenericModifiers =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderTypes\\{5c4f28b5-f869-4e84-8e60-f11db97c5cc7}\\Modifiers";
const std::string kOverlays = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";

class MachineRegistration : public RegistryFixture {
 protected:
  void SetUp() override {
    platform::set_elevated(true);
    make_module(kColumnModule);
    make_module(kOverlayModule);
    make_module(kContextMenuModule);
    std::ofstream(install / "shell" / "OrvikFiles.propdesc") << "<schema/>";
  }
  std::string columns() { return register_columns(install, calls); }
  std::optional<std::string> handler(const std::string& extension) { return text(Hive::LocalMachine, kHandlers + extension); }

  std::vector<std::int32_t> answers;  // what the schema seam answers, in turn; 0 once used up
  std::vector<fs::path> schema_calls;
  SchemaCalls calls{[this](const fs::path& p) { return next(p); }, [this](const fs::path& p) { return next(p); }};

 private:
  std::int32_t next(const fs::path& path) {
    schema_calls.push_back(path);
    if (answers.empty()) return 0;
    auto hr = answers.front();
    answers.erase(answers.begin());
    return hr;
  }
};

TEST_F(MachineRegistration, HandlersAreKeptAndPutBackAndTheRegistrationRoundTrips) {
  put(Hive::LocalMachine, kHandlers + ".pdf", "", RegValue::sz(kOther));
  put(Hive::LocalMachine, kHandlers + ".png", "", RegValue::sz(lower_ascii(kOurs)));  // ours, lower case
  put(Hive::LocalMachine, kGenericModifiers, "Plain", RegValue::sz("a"));
  put(Hive::LocalMachine, kGenericModifiers, "Expand", RegValue::expand_sz("%b%"));
  put(Hive::LocalMachine, kGenericModifiers, "Multi", RegValue::multi_sz({"c", "d"}));
  put(Hive::LocalMachine, kGenericModifiers, "Number", RegValue::dword(3));
  const auto machine_before = dump(Hive::LocalMachine);

  EXPECT_EQ(columns(), "columns: registered (Stamped, Shared and Also in are in Details for 25 file types; schema ok)");
  EXPECT_EQ(schema_calls, std::vector<fs::path>{propdesc_path()});
  EXPECT_EQ(propdesc_path(), temp / "platform" / "ProgramData" / "Orvik Files" / "OrvikFiles.propdesc");
  EXPECT_TRUE(columns_registered());
  EXPECT_EQ(handler(".pdf"), kOurs);
  EXPECT_EQ(handler(".txt"), kOurs);
  EXPECT_EQ(text(Hive::LocalMachine, kOriginal, ".pdf"), kOther);
  EXPECT_EQ(text(Hive::LocalMachine, kOriginal, ".png"), std::nullopt);
  EXPECT_EQ(text(Hive::LocalMachine, kOriginal, ".txt"), std::nullopt);
  EXPECT_EQ(text(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + kOurs + "\\InprocServer32"), module_path(kColumnModule));
  EXPECT_EQ(platform::registry().get_dword(Hive::LocalMachine, "Software\\Classes\\CLSID\\" + kOurs, "DisableProcessIsolation"), 1u);
  // F2: the three string kinds copied as plain text, the number skipped.
  EXPECT_EQ(text(Hive::LocalMachine, kFolderType + "\\Modifiers", "Plain"), "a");
  EXPECT_EQ(text(Hive::LocalMachine, kFolderType + "\\Modifiers", "Expand"), "%b%");
  EXPECT_EQ(platform::registry().get_value(Hive::LocalMachine, kFolderType + "\\Modifiers", "Multi")->text(), "c\nd");
  EXPECT_FALSE(platform::registry().get_value(Hive::LocalMachine, kFolderType + "\\Modifiers", "Number"));
  EXPECT_EQ(platform::registry().get_dword(Hive::LocalMachine, kFolderType, "LayoutType"), 1u);
  EXPECT_EQ(platform::registry().get_dword(Hive::LocalMachine, kFolderType + "\\TopViews\\{00000000-0000-0000-0000-000000000000}",
                                           "LogicalViewMode"),
            1u);
  EXPECT_EQ(text(Hive::LocalMachine, "Software\\Classes\\*\\shellex\\PropertySheetHandlers\\OrvikFiles"),
            std::string(shell::kPropertySheetClass.text));

  // Twice: the stored handler is never replaced by our own class id.
  columns();
  EXPECT_EQ(text(Hive::LocalMachine, kOriginal, ".pdf"), kOther);

  EXPECT_TRUE(remove_columns(calls).empty());
  EXPECT_EQ(handler(".pdf"), kOther);
  EXPECT_EQ(handler(".txt"), std::nullopt);
  EXPECT_FALSE(fs::exists(propdesc_path()));
  EXPECT_FALSE(fs::exists(propdesc_path().parent_path())) << "the folder the registration made";
  EXPECT_EQ(schema_calls.size(), 3u);
  // A handler key that named our class in lower case was ours: it goes.
  EXPECT_EQ(handler(".png"), std::nullopt);
  auto expected = machine_before;
  expected.erase(kHandlers + ".png|");
  EXPECT_EQ(dump(Hive::LocalMachine), expected);
  EXPECT_EQ(dump(Hive::CurrentUser), (std::map<std::string, std::string>{}));
}

TEST_F(MachineRegistration, NoSchemaSourceOrARefusedSchemaLeavesTheHandlersAsTheyWere) {
  put(Hive::LocalMachine, kHandlers + ".pdf", "", RegValue::sz(kOther));
  const auto before = dump(Hive::LocalMachine);
  fs::remove(install / "shell" / "OrvikFiles.propdesc");
  EXPECT_EQ(columns(), "columns: this install has no property handler");
  EXPECT_EQ(dump(Hive::LocalMachine), before);
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());

  std::ofstream(install / "shell" / "OrvikFiles.propdesc") << "<schema/>";
  answers = {static_cast<std::int32_t>(0x80040154u)};
  EXPECT_EQ(columns(), "columns: Windows refused the schema (0x80040154)");
  EXPECT_EQ(handler(".pdf"), kOther);
  EXPECT_FALSE(platform::registry().open_key(Hive::LocalMachine, kOriginal, platform::Access::Read));
  for (const auto& extension : property_handler_extensions()) {
    if (extension == ".pdf") continue;
    EXPECT_EQ(handler(extension), std::nullopt) << extension;
  }

  answers = {1};
  EXPECT_EQ(columns(), "columns: registered (Stamped, Shared and Also in are in Details for 25 file types; schema answered "
                       "0x00000001: some property was not accepted)");
}

TEST_F(MachineRegistration, TheSchemaGoesThroughThePlatformsListWhenElevated) {
  EXPECT_EQ(register_columns(install, SchemaCalls::platform()).substr(0, 22), "columns: registered (S");
  EXPECT_EQ(platform::registered_property_schemas(), std::vector<std::string>{propdesc_path().string()});
  EXPECT_TRUE(remove_columns(SchemaCalls::platform()).empty());
  EXPECT_TRUE(platform::registered_property_schemas().empty());
}

TEST_F(MachineRegistration, BadgesRegisterAndGoAndAnotherInstallsClassIsLeft) {
  EXPECT_EQ(register_badges(install), "badges: registered (amber while stamping, green once stamped)");
  EXPECT_TRUE(badges_registered(true));
  EXPECT_EQ(text(Hive::LocalMachine, kOverlays + "  OrvikFilesStamped"), std::string(shell::kStampedOverlayClass.text));
  EXPECT_EQ(text(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + std::string(shell::kStampingOverlayClass.text) +
                                        "\\InprocServer32", "ThreadingModel"),
            "Apartment");
  std::vector<std::string> err;
  EXPECT_TRUE(remove_badges(true, install, [&](std::string_view l) { err.emplace_back(l); }).empty());
  EXPECT_TRUE(err.empty());
  EXPECT_FALSE(badges_registered(true));
  EXPECT_TRUE(dump(Hive::LocalMachine).empty());
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());

  const std::string other = (temp / "other" / "shell" / "kzt_overlay_handler.so").string();
  put(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + std::string(shell::kStampedOverlayClass.text) + "\\InprocServer32", "",
      RegValue::sz(other));
  const auto before = dump(Hive::CurrentUser);
  EXPECT_EQ(register_badges(install), "badges: left a registration that is not this install's (" + other + ")");
  remove_badges(true, install, [&](std::string_view l) { err.emplace_back(l); });
  EXPECT_EQ(err, std::vector<std::string>{"shell_ext: left a badge registration that isn't this install's (" + other + ")"});
  EXPECT_EQ(dump(Hive::CurrentUser), before);

  fs::remove(install / "shell" / std::string(kOverlayModule));
  EXPECT_EQ(register_badges(install), "badges: this install has no badge DLL");
}

TEST_F(MachineRegistration, WithoutRightsTheRegistrationsSayWhyAndTheRemovalsNameWhatStayed) {
  platform::set_elevated(false);
  const auto machine = dump(Hive::LocalMachine);
  EXPECT_EQ(register_badges(install),
            "badges: could not register them (registry error 5: access is denied); administrator rights are needed");
  EXPECT_EQ(columns(), "columns: could not register them (registry error 5: access is denied); administrator rights are needed");
  EXPECT_EQ(dump(Hive::LocalMachine), machine);
  // Nothing of ours is there: every removal finds nothing, so nothing failed.
  EXPECT_TRUE(remove_badges(true, install, {}).empty());
  EXPECT_TRUE(remove_columns(calls).empty());

  as_admin([&] {
    register_badges(install);
    columns();
  });
  const auto registered = dump(Hive::LocalMachine);
  const auto badge_lines = remove_badges(true, install, {});
  ASSERT_EQ(badge_lines.size(), 2u);
  EXPECT_EQ(badge_lines[0], "badges: could not remove HKLM\\" + kOverlays + "  OrvikFilesStamped: registry error 5: access is denied");
  const auto column_lines = remove_columns(SchemaCalls::platform());
  for (const std::string& line : {"columns: could not remove HKLM\\" + kHandlers + ".txt: registry error 5: access is denied",
                                 std::string("columns: Windows refused to remove the schema (0x80070005)")})
    EXPECT_NE(std::find(column_lines.begin(), column_lines.end(), line), column_lines.end()) << line;
  EXPECT_EQ(dump(Hive::LocalMachine), registered);
  EXPECT_TRUE(fs::is_regular_file(propdesc_path()));  // still registered, so its file stays
}

TEST_F(MachineRegistration, AnInstallFolderThatOwnsNothingRegistersNothing) {
  for (const fs::path& folder : {fs::path(), fs::path("/"), fs::path("relative")}) {
    EXPECT_EQ(register_columns(folder, calls), "columns: this install has no property handler") << folder;
    EXPECT_EQ(register_badges(folder), "badges: this install has no badge DLL") << folder;
  }
  EXPECT_TRUE(dump(Hive::LocalMachine).empty());
  EXPECT_TRUE(dump(Hive::CurrentUser).empty());
}

}  // namespace
}  // namespace tavlin::app
