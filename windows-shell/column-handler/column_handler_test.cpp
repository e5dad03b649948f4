// The column module as Explorer and the property system use it, with a real replaced handler: a
// test module whose two classes are registered like any handler and named under OriginalHandlers.
#include <gtest/gtest.h>

#include <cstring>

#include "base/utf8.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/registry/registry.h"
#include "platform/system/elevation.h"
#include "testing/shell_host/shell_host.h"
#include "testing/shell_host/shell_test_env.h"
#include "windows-shell/column-handler/original_handler.h"
#include "windows-shell/column-handler/status_values.h"
#include "windows-shell/com-server/class_ids.h"
#include "windows-shell/explorer-snap/shell_key.h"
#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace tavlin::shell {
namespace {

namespace fs = std::filesystem;
using platform::ComPtr;
using platform::Hive;
using platform::RegValue;
using tavlin::testing::create_registered;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

constexpr GUID kTestFormat{0x0DDBA11A, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr std::string_view kByPath = "{0DDBA11A-0001-4000-8000-000000000001}";
constexpr std::string_view kByStream = "{0DDBA11A-0002-4000-8000-000000000002}";
const std::string kOriginalHandlers = std::string(kProgramKey) + "\\OriginalHandlers";

std::string text_of(const PROPVARIANT& value) {
  if (value.vt == VT_LPWSTR) return utf8_from_utf16(std::u16string_view(value.pwszVal));
  if (value.vt == VT_BSTR) return utf8_from_utf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  return "(empty)";
}

void set_class(std::string_view clsid, const std::string& module) {
  auto key = "Software\\Classes\\CLSID\\" + std::string(clsid) + "\\InprocServer32";
  ASSERT_TRUE(platform::registry().create_key(Hive::CurrentUser, key));
  ASSERT_TRUE(platform::registry().set_value(Hive::CurrentUser, key, "", RegValue::sz(module)));
}

class ColumnHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& registry = platform::registry();
    set_class(kPropertyHandlerClass.text, KZT_COLUMN_MODULE);
    set_class(kColumnHandlerClass.text, KZT_COLUMN_MODULE);
    set_class(kByPath, TEST_HANDLERS_MODULE);
    set_class(kByStream, TEST_HANDLERS_MODULE);
    platform::set_elevated(true);
    ASSERT_TRUE(registry.create_key(Hive::LocalMachine, kOriginalHandlers));
    save_handler(".txt", std::string(kByPath));
    save_handler(".dat", "  0ddba11a000240008000000000000002 ");
    platform::set_elevated(false);
    ASSERT_TRUE(registry.create_key(Hive::CurrentUser, kProgramKey));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "IndexPath", RegValue::sz(env.index_path().string())));
    write_file(files / "notes.txt", "notes");
    write_file(files / "data.dat", "hello stream");
    write_file(files / "Report.PDF", "%PDF");
    write_snapshot({entry("notes.txt", "proven", " Laptop ", " Link "), entry("data.dat", "pending", "", ""),
                    entry("report.pdf", "listed", "", ""), entry("archive.tar.gz", "proven", "", ""),
                    entry(".bashrc", "proven", "", ""), entry("readme", "proven", "", ""),
                    entry("odd.txt", "Proven", "", "")});
    // One look-up loads the snapshot: on a loaded machine a first load can pass the reader's 5 ms
    // budget and answer nothing, as it would in Explorer, and these tests are about the values.
    PROPVARIANT warm{};
    (void)store_for("notes.txt")->GetValue(PROPERTYKEY{kStatusFormatId, 2}, &warm);
    PropVariantClear(&warm);
    fs::create_directories(env.log_folder());
    write_file(env.log_folder() / "shell-trace.on", "");
  }
  void TearDown() override { platform::set_elevated(false); }

  void save_handler(const std::string& extension, const std::string& clsid) {
    platform::set_elevated(true);
    ASSERT_TRUE(platform::registry().set_value(Hive::LocalMachine, kOriginalHandlers, extension, RegValue::sz(clsid)));
    platform::set_elevated(false);
  }
  SnapshotEntry entry(const std::string& name, std::string status, std::string also_in, std::string sharing) {
    return {shell_key((files / name).string()), std::move(status), std::move(also_in), "", "", "", "", std::move(sharing)};
  }
  void write_snapshot(std::vector<SnapshotEntry> entries) {
    ASSERT_TRUE(write_explorer_snapshot(env.index_path(), std::move(entries), {}, true));
  }
  ComPtr<IPropertyStore> store_for(const std::string& name) {
    ComPtr<IPropertyStore> store;
    EXPECT_EQ(create_registered(std::string(kPropertyHandlerClass.text), IID_IPropertyStore, store.put()), S_OK);
    ComPtr<IInitializeWithFile> init;
    EXPECT_EQ(store->QueryInterface(IID_IInitializeWithFile, init.put()), S_OK);
    std::u16string path = utf16_from_utf8((files / name).string());
    EXPECT_EQ(init->Initialize(path.c_str(), 0), S_OK);
    return store;
  }
  std::string value_of(IPropertyStore* store, const GUID& format, DWORD pid) {
    PROPVARIANT value{};
    EXPECT_EQ(store->GetValue(PROPERTYKEY{format, pid}, &value), S_OK);
    std::string text = text_of(value);
    PropVariantClear(&value);
    return text;
  }
  std::string trace() { return read_file(env.log_folder() / "shell-trace.log"); }

  tavlin::testing::ShellTestEnv env;
  fs::path files = env.root() / "Files";
};

TEST_F(ColumnHandler, PropertiesChainToAReplacedHandlerThatTakesFiles) {
  auto store = store_for("notes.txt");
  DWORD count = 0;
  ASSERT_EQ(store->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4u);
  PROPERTYKEY key{};
  ASSERT_EQ(store->GetAt(0, &key), S_OK);
  EXPECT_TRUE(key.fmtid == kTestFormat && key.pid == 10);
  for (DWORD i = 1; i < 4; ++i) {
    ASSERT_EQ(store->GetAt(i, &key), S_OK);
    EXPECT_TRUE(key.fmtid == kStatusFormatId);
    EXPECT_EQ(key.pid, (std::array<DWORD, 3>{2, 3, 5})[i - 1]);
  }
  EXPECT_EQ(store->GetAt(4, &key), E_INVALIDARG);
  EXPECT_EQ(value_of(store.get(), kTestFormat, 10), "file:" + (files / "notes.txt").string());

  PROPVARIANT text{};
  text.vt = VT_LPWSTR;
  std::u16string changed = u"changed";
  text.pwszVal = changed.data();
  EXPECT_EQ(store->SetValue(PROPERTYKEY{kStatusFormatId, 2}, text), STG_E_ACCESSDENIED);
  EXPECT_EQ(store->SetValue(PROPERTYKEY{kTestFormat, 10}, text), S_OK);
  EXPECT_EQ(value_of(store.get(), kTestFormat, 10), "changed");
  EXPECT_EQ(store->SetValue(PROPERTYKEY{kTestFormat, 99}, text), E_INVALIDARG);
  EXPECT_EQ(tavlin::testing::take_error_description(), "test handler refuses the value");
  EXPECT_EQ(store->Commit(), S_OK);
  EXPECT_EQ(value_of(store.get(), kTestFormat, 12), "c");
  EXPECT_NE(trace().find("property handler Initialize path=" + (files / "notes.txt").string() + " original=true\n"),
            std::string::npos);
}

TEST_F(ColumnHandler, AHandlerThatTakesOnlyStreamsReadsTheFile) {
  auto store = store_for("data.dat");
  DWORD count = 0;
  ASSERT_EQ(store->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(value_of(store.get(), kTestFormat, 11), "hello stream");
}

TEST_F(ColumnHandler, WithoutAReplacedHandlerOnlyTheOwnPropertiesExist) {
  auto store = store_for("Report.PDF");
  DWORD count = 0;
  ASSERT_EQ(store->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3u);
  PROPERTYKEY key{};
  EXPECT_EQ(store->GetAt(3, &key), E_INVALIDARG);
  EXPECT_EQ(value_of(store.get(), kTestFormat, 10), "(empty)");
  PROPVARIANT empty{};
  EXPECT_EQ(store->SetValue(PROPERTYKEY{kTestFormat, 10}, empty), STG_E_ACCESSDENIED);
  EXPECT_EQ(store->Commit(), S_OK);
  EXPECT_EQ(store->GetCount(nullptr), E_POINTER);
  EXPECT_EQ(store->GetAt(0, nullptr), E_POINTER);
}

TEST_F(ColumnHandler, SavedClassIdTexts) {
  struct Case {
    const char* saved;
    DWORD count;
  } cases[] = {
      {"{8e3d5c71-4a92-4b1f-9c60-2d7e1f0a58b3}", 3},  // its own class: never chained
      {"0DDBA11A000140008000000000000001", 4},
      {"  {0DDBA11A-0001-4000-8000-000000000001}  ", 4},
      {"{0DDBA11A-0001-4000-8000-00000000001}", 3},
      {"{0DDBA11A-0001-4000-8000-00000000000G}", 3},
  };
  for (const auto& c : cases) {
    save_handler(".txt", c.saved);
    auto store = store_for("notes.txt");
    DWORD count = 0;
    ASSERT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, c.count) << c.saved;
  }
  EXPECT_FALSE(handler_extension("/a/.bashrc"));
  EXPECT_FALSE(handler_extension("/a/README"));
  EXPECT_FALSE(handler_extension(".."));
  EXPECT_EQ(handler_extension("C:\\A.B\\Report.PDF"), "pdf");
}

TEST_F(ColumnHandler, OwnValuesComeFromTheSnapshotAsWideTexts) {
  auto notes = store_for("notes.txt");
  PROPVARIANT value{};
  ASSERT_EQ(notes->GetValue(PROPERTYKEY{kStatusFormatId, 2}, &value), S_OK);
  EXPECT_EQ(value.vt, VT_LPWSTR);
  PropVariantClear(&value);
  EXPECT_EQ(value_of(notes.get(), kStatusFormatId, 2), "Stamped");
  EXPECT_EQ(value_of(notes.get(), kStatusFormatId, 3), "Link");
  EXPECT_EQ(value_of(notes.get(), kStatusFormatId, 5), "Laptop");
  EXPECT_EQ(value_of(notes.get(), kStatusFormatId, 4), "(empty)");
  EXPECT_NE(trace().find("property handler GetValue pid=4 path=" + (files / "notes.txt").string() +
                         " values=(\"Stamped\", \"Link\", \"Laptop\")\n"),
            std::string::npos);
  EXPECT_EQ(value_of(store_for("data.dat").get(), kStatusFormatId, 2), "Stamping\u2026");
  EXPECT_EQ(value_of(store_for("Report.PDF").get(), kStatusFormatId, 2), "Stamped");
  EXPECT_EQ(value_of(store_for("odd.txt").get(), kStatusFormatId, 2), "(empty)");
  EXPECT_EQ(value_of(store_for("none.txt").get(), kStatusFormatId, 2), "(empty)");
}

TEST_F(ColumnHandler, ColumnProviderOffersItsColumnsOnlyForCoveredFolders) {
  ComPtr<IColumnProvider> provider;
  ASSERT_EQ(create_registered(std::string(kColumnHandlerClass.text), IID_IColumnProvider, provider.put()), S_OK);
  SHCOLUMNINFO info{};
  EXPECT_EQ(provider->GetColumnInfo(0, &info), S_FALSE);
  EXPECT_EQ(provider->Initialize(nullptr), S_OK);
  EXPECT_EQ(provider->GetColumnInfo(0, &info), S_FALSE);
  SHCOLUMNINIT init{};
  std::u16string elsewhere = utf16_from_utf8((env.root() / "Elsewhere").string());
  std::copy(elsewhere.begin(), elsewhere.end(), init.wszFolder);
  ASSERT_EQ(provider->Initialize(&init), S_OK);
  EXPECT_EQ(provider->GetColumnInfo(0, &info), S_FALSE);

  init = SHCOLUMNINIT{};
  std::u16string folder = utf16_from_utf8(files.string());
  std::copy(folder.begin(), folder.end(), init.wszFolder);
  ASSERT_EQ(provider->Initialize(&init), S_OK);
  const char* titles[] = {"Stamped", "Shared", "Type", "Also in"};
  for (DWORD i = 0; i < 4; ++i) {
    ASSERT_EQ(provider->GetColumnInfo(i, &info), S_OK);
    EXPECT_TRUE(info.scid.fmtid == kStatusFormatId);
    EXPECT_EQ(info.scid.pid, i + 2);
    EXPECT_EQ(info.vt, VT_BSTR);
    EXPECT_EQ(info.cChars, 24u);
    EXPECT_EQ(info.csFlags, 0x11u);
    EXPECT_EQ(utf8_from_utf16(info.wszTitle), titles[i]);
    EXPECT_EQ(utf8_from_utf16(info.wszDescription), titles[i]);
  }
  EXPECT_EQ(provider->GetColumnInfo(4, &info), S_FALSE);
  EXPECT_EQ(provider->GetColumnInfo(0, nullptr), E_POINTER);
}

TEST_F(ColumnHandler, ItemDataForEachColumn) {
  ASSERT_EQ(tavlin::testing::call_module_export(KZT_COLUMN_MODULE, "DllRegisterServer").hr, S_OK);
  std::vector<std::string> names{"notes.txt", "data.dat", "Report.PDF", "archive.tar.gz", ".bashrc", "README", "none.txt"};
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back((files / n).string());
  auto answers = tavlin::testing::column_answers(files.string(), paths);
  ASSERT_EQ(answers.size(), 4u);
  using Row = std::vector<std::string>;
  EXPECT_EQ(answers[0].values, (Row{"Stamped", "Stamping\u2026", "Stamped", "Stamped", "Stamped", "Stamped", ""}));
  EXPECT_EQ(answers[1].values, (Row{"Link", "", "", "", "", "", ""}));
  EXPECT_EQ(answers[2].values, (Row{"Text", "DAT", "PDF", "GZ", "BASHRC", "", ""}));
  EXPECT_EQ(answers[3].values, (Row{" Laptop ", "", "", "", "", "", ""}));
}

TEST_F(ColumnHandler, SelfRegistrationWritesTheUserLayoutAndLeavesMachineKeys) {
  auto& registry = platform::registry();
  const std::string machine_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.pdf";
  platform::set_elevated(true);
  ASSERT_TRUE(registry.create_key(Hive::LocalMachine, machine_key));
  ASSERT_TRUE(registry.set_value(Hive::LocalMachine, machine_key, "", RegValue::sz(std::string(kPropertyHandlerClass.text))));
  platform::set_elevated(false);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(tavlin::testing::call_module_export(KZT_COLUMN_MODULE, "DllRegisterServer").hr, S_OK);
  const std::string clsid_key = "Software\\Classes\\CLSID\\" + std::string(kColumnHandlerClass.text);
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, clsid_key, ""), "Orvik Files columns");
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, clsid_key + "\\InprocServer32", ""), fs::absolute(KZT_COLUMN_MODULE).string());
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, clsid_key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  for (const char* parent : {"Folder", "Directory"}) {
    EXPECT_EQ(registry.get_text(Hive::CurrentUser,
                                std::string("Software\\Classes\\") + parent + "\\shellex\\ColumnHandlers\\" +
                                    std::string(kColumnHandlerClass.text), ""),
              "Orvik Files columns");
  }
  EXPECT_EQ(tavlin::testing::column_handler_classes(), (std::vector<std::string>{std::string(kColumnHandlerClass.text)}));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tavlin::testing::call_module_export(KZT_COLUMN_MODULE, "DllUnregisterServer").hr, S_OK);
  EXPECT_FALSE(registry.open_key(Hive::CurrentUser, clsid_key, platform::Access::Read));
  EXPECT_TRUE(tavlin::testing::column_handler_classes().empty());
  EXPECT_EQ(registry.get_text(Hive::LocalMachine, machine_key, ""), std::string(kPropertyHandlerClass.text));
  EXPECT_TRUE(registry.get_text(Hive::LocalMachine, kOriginalHandlers, ".txt"));
}

TEST(ColumnValues, StampAndTypeTexts) {
  EXPECT_EQ(stamp_text("pending"), "Stamping\u2026");
  EXPECT_EQ(stamp_text("listed"), "Stamped");
  EXPECT_EQ(stamp_text("Proven"), "");
  EXPECT_EQ(file_type_text("C:\\a\\photo.JPEG"), "JPEG image");
  EXPECT_EQ(file_type_text("/a/b.c/noext"), std::nullopt);
  EXPECT_EQ(file_type_text("/a/trailing."), std::nullopt);
  EXPECT_EQ(column_value(3, "proven", "/a", "", "  "), std::nullopt);
  EXPECT_EQ(column_value(9, "proven", "/a.pdf", "x", "y"), std::nullopt);
}

}  // namespace
}  // namespace tavlin::shell
