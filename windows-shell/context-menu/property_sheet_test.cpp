// The Properties page through the host's page stand-in, the dialog template read back, and the
// module's self-registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// Reads a DLGTEMPLATE back the way the dialog manager does.
struct TemplateReader {
  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::uint32_t>& words;
  std::size_t at = 0;
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(words.data()); }
  std::uint16_t u16() {
    std::uint16_t v;
    std::memcpy(&v, bytes() + at, 2);
    at += 2;
    return v;
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | static_cast<std::uint32_t>(u16()) << 16; }
  // Consumes the terminating zero as well, leaving the position on the field after the string.
  std::u16string text() {
    std::u16string t;
    for (std::uint16_t c; (c = u16()) != 0;) t.push_back(static_cast<char16_t>(c));
    return t;
  }
};

TEST(DialogTemplate, ReadsBackAsTwelveAlignedItems) {
  auto words = page_template();
  TemplateReader r{words};
  EXPECT_EQ(r.u32(), 0x40000040u);
  EXPECT_EQ(r.u32(), 0u);
  ASSERT_EQ(r.u16(), 12);
  // The cast back to a signed 16-bit value matters for coordinates, which would otherwise read as
  // large positive numbers when negative.
  for (int expected : {0, 0, 252, 200}) EXPECT_EQ(static_cast<std::int16_t>(r.u16()), expected);
  EXPECT_EQ(r.u16(), 0);
  EXPECT_EQ(r.u16(), 0);
  EXPECT_EQ(r.u16(), 0);
  EXPECT_EQ(r.u16(), 9);
  EXPECT_EQ(r.text(), u"Segoe UI");
  for (const auto& item : page_items()) {
    // Rounds up to the next multiple of four, as the writer's padding does: 106 becomes 108 and
    // 108 stays. Without it each later field of the item would be read from the wrong place.
    r.at = (r.at + 3) & ~std::size_t{3};
    EXPECT_EQ(r.u32(), item.style);
    EXPECT_EQ(r.u32(), 0u);
    for (int v : {item.x, item.y, item.width, item.height}) EXPECT_EQ(static_cast<std::int16_t>(r.u16()), v);
    EXPECT_EQ(r.u16(), item.id);
    EXPECT_EQ(r.u16(), 0xFFFF);
    EXPECT_EQ(r.u16(), item.atom);
    EXPECT_EQ(r.text(), item.text);
    EXPECT_EQ(r.u16(), 0);
  }
  // Less than is allowed because the writer pads the end to a whole 32-bit word; a larger position
  // would mean the reader ran past the data.
  EXPECT_LE(r.at, words.size() * 4);
  std::vector<int> ids;
  for (const auto& item : page_items()) ids.push_back(item.id);
  // Pins ids and order together. The button tests below send these ids as bare numbers, so
  // renumbering an item means changing them too.
  EXPECT_EQ(ids, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 120, 121}));
  EXPECT_EQ(page_items()[3].text, u"Check it yourself");
  EXPECT_EQ(page_items()[10].text, u"Send\u2026");
}

// Gives each test a registered module, a program path that points at the argument recorder, and a
// snapshot with one tracked file. Berlin time is fixed so that the expected local times do not
// depend on the machine.
class PropertySheet : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& registry = platform::registry();
    ASSERT_EQ(tavlin::testing::call_module_export(KZT_MENU_MODULE, "DllRegisterServer").hr, S_OK);
    ASSERT_TRUE(registry.create_key(Hive::CurrentUser, kProgramKey));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "IndexPath", RegValue::sz(env.index_path().string())));
    ASSERT_TRUE(registry.set_value(Hive::CurrentUser, kProgramKey, "ExePath", RegValue::sz(ARGV_RECORDER)));
    ::setenv("ARGV_RECORD", record.c_str(), 1);
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    write_file(env.log_folder() / "shell-trace.on", "");
    write_file(tracked, "a");
    // The single entry drives the expected page texts: status "proven", "Laptop" as the other
    // place, a hash of 64 letters a, the stamp time in UTC, "3" versions and an empty sharing
    // field.
    ASSERT_TRUE(write_explorer_snapshot(env.index_path(),
                                        {{shell_key(tracked.string()), "proven", "Laptop", std::string(64, 'a'), "r1",
                                          "2024-03-05T14:07:09Z", "3", ""}},
                                        {}, false));
  }
  // The environment belongs to the whole process, so the variables are removed here, and tzset
  // makes the C library drop the Berlin zone too.
  void TearDown() override {
    ::unsetenv("ARGV_RECORD");
    ::unsetenv("TZ");
    ::tzset();
  }
  // Follows the shell's order: Initialize with the selection first, then ask the same object for
  // the property sheet interface. The returned pointer holds its own reference, so the object
  // outlives the local init pointer.
  ComPtr<IShellPropSheetExt> sheet_for(const std::vector<std::u16string>& paths) {
    ComPtr<IShellExtInit> init;
    EXPECT_EQ(tavlin::testing::create_registered(std::string(kPropertySheetClass.text), IID_IShellExtInit, init.put()), S_OK);
    ComPtr<IDataObject> data;
    *data.put_typed() = platform::make_drop_data_object(paths);
    EXPECT_EQ(init->Initialize(nullptr, data.get(), nullptr), S_OK);
    ComPtr<IShellPropSheetExt> sheet;
    EXPECT_EQ(init->QueryInterface(IID_IShellPropSheetExt, sheet.put()), S_OK);
    return sheet;
  }
  std::string trace() { return read_file(env.log_folder() / "shell-trace.log"); }

  // Must stay declared before the two paths below, since members are initialized in declaration
  // order and both are built from env.root().
  tavlin::testing::ShellTestEnv env;
  fs::path tracked = env.root() / "Files" / "b.txt";
  fs::path record = env.root() / "argv.txt";
};

TEST_F(PropertySheet, ThePageShowsTheEntrysTextsEvenWithTheShellSwitchedOff) {
  auto pages = tavlin::testing::property_pages(tracked.string());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].title, "Tavlin");
  // The whole map is compared, so an extra or missing text fails too. 14:07 UTC on 5 March is
  // 15:07 in Berlin because summer time has not begun, and the empty sharing field becomes "Only
  // you".
  EXPECT_EQ(pages[0].texts, (std::map<int, std::string>{
                                {102, "Existed by 2024-03-05 15:07 CET"},
                                {103, "aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa"},
                                {106, "Version 3 \u00B7 current 2024-03-05 15:07 CET"},
                                {108, "Laptop \u00B7 this computer"},
                                {110, "Only you"},
                            }));
  EXPECT_NE(trace().find("propsheet Initialize path=Some(\"" + tracked.string() + "\")\n"), std::string::npos);
  EXPECT_NE(trace().find("propsheet AddPages path=" + tracked.string() + ": page added=true\n"), std::string::npos);
}

// Accepts the page and passes its handle out through the LPARAM, which must therefore point at an
// HPROPSHEETPAGE. The test that receives a handle this way releases it itself.
BOOL keep(HPROPSHEETPAGE page, LPARAM parameter) {
  *reinterpret_cast<HPROPSHEETPAGE*>(parameter) = page;
  return 1;
}
// Returns 0, as a host does when it will not take the page.
BOOL refuse(HPROPSHEETPAGE, LPARAM) { return 0; }

TEST_F(PropertySheet, TheButtonsStartTheProgram) {
  auto sheet = sheet_for({utf16_from_utf8(tracked.string())});
  HPROPSHEETPAGE page = nullptr;
  ASSERT_EQ(sheet->AddPages(keep, reinterpret_cast<LPARAM>(&page)), S_OK);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->record.dwSize, 104u);
  DialogWindow window;
  EXPECT_EQ(platform::send_page_message(page, window, WM_INITDIALOG, 0), 1);
  EXPECT_EQ(platform::send_page_message(page, window, WM_COMMAND, 120), 1);
  // WM_COMMAND carries the control id in the low word and a notification code in the high word.
  // This sends code 1 with id 104, so a handler comparing the whole value with 104 would miss the
  // button.
  EXPECT_EQ(platform::send_page_message(page, window, WM_COMMAND, (1u << 16) | 104), 1);
  EXPECT_EQ(platform::send_page_message(page, window, WM_COMMAND, 121), 1);
  // Id 105 is a label, so the command must be reported as not handled, as must the unrelated
  // message after it.
  EXPECT_EQ(platform::send_page_message(page, window, WM_COMMAND, 105), 0);
  EXPECT_EQ(platform::send_page_message(page, window, 0x0200, 0), 0);
  platform::release_page(page);  // frees the page's record: the sanitizer build checks
  std::string expected;
  // The explicit length 6 keeps the zero byte after "--web", which a plain C string conversion
  // would cut off. One record is then --web, the word and the path, each ended by a zero byte, and
  // a newline.
  for (const char* word : {"send", "details", "open"}) expected += std::string("--web\0", 6) + word + '\0' + tracked.string() + '\0' + '\n';
  std::string got;
  // The started programs write the record on their own time, so this polls for up to about five
  // seconds and stops once the expected number of bytes is there.
  for (int i = 0; i < 500 && got.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = fs::exists(record) ? read_file(record) : "";
  }
  // The three programs may finish in any order.
  std::vector<std::string> lines, wanted;
  // Splits at newlines and drops an unfinished last line, so a record still being written shows up
  // as a missing line.
  for (std::size_t a = 0, z; (z = got.find('\n', a)) != std::string::npos; a = z + 1) lines.push_back(got.substr(a, z - a));
  for (std::size_t a = 0, z; (z = expected.find('\n', a)) != std::string::npos; a = z + 1) wanted.push_back(expected.substr(a, z - a));
  std::sort(lines.begin(), lines.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(lines, wanted);
}

TEST_F(PropertySheet, NoPageForTwoFilesOrAnUntrackedOneAndARefusedPageIsDestroyed) {
  HPROPSHEETPAGE page = nullptr;
  // Two paths leave the object without a path, yet Initialize and AddPages both succeed; only the
  // absent page and the trace tell the cases apart.
  auto two = sheet_for({utf16_from_utf8(tracked.string()), u"/other"});
  EXPECT_EQ(two->AddPages(keep, reinterpret_cast<LPARAM>(&page)), S_OK);
  EXPECT_FALSE(page);
  EXPECT_NE(trace().find("propsheet Initialize path=None\n"), std::string::npos);
  EXPECT_NE(trace().find("propsheet AddPages path=: no page (untracked or not made)\n"), std::string::npos);
  auto untracked = sheet_for({u"/untracked.txt"});
  EXPECT_EQ(untracked->AddPages(keep, reinterpret_cast<LPARAM>(&page)), S_OK);
  EXPECT_FALSE(page);
  auto sheet = sheet_for({utf16_from_utf8(tracked.string())});
  // A refusal by the host is not an error for the caller: the result stays S_OK and the trace
  // records added=false.
  EXPECT_EQ(sheet->AddPages(refuse, 0), S_OK);
  EXPECT_NE(trace().find("propsheet AddPages path=" + tracked.string() + ": page added=false\n"), std::string::npos);
  EXPECT_EQ(sheet->AddPages(nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(sheet->ReplacePage(0, keep, 0), E_NOTIMPL);
}

TEST_F(PropertySheet, SelfRegistrationLayoutAndClassLoading) {
  auto& registry = platform::registry();
  // SetUp has already registered the module, so this second call also shows that registering over
  // existing keys succeeds.
  ASSERT_EQ(tavlin::testing::call_module_export(KZT_MENU_MODULE, "DllRegisterServer").hr, S_OK);
  // Made absolute because the registered path is compared as text and the build may supply a
  // relative one.
  auto module = fs::absolute(KZT_MENU_MODULE).string();
  struct Row {
    const ClassId* id;
    const char* name;
  } rows[] = {{&kExplorerCommandClass, "Orvik Files -- context menu"}, {&kPropertySheetClass, "Orvik Files -- Properties tab"}};
  for (const auto& row : rows) {
    auto key = "Software\\Classes\\CLSID\\" + std::string(row.id->text);
    EXPECT_EQ(registry.get_text(Hive::CurrentUser, key, ""), row.name);
    EXPECT_EQ(registry.get_text(Hive::CurrentUser, key + "\\InprocServer32", ""), module);
    EXPECT_EQ(registry.get_text(Hive::CurrentUser, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  }
  const std::string handler = "Software\\Classes\\*\\shellex\\PropertySheetHandlers\\OrvikFiles";
  EXPECT_EQ(registry.get_text(Hive::CurrentUser, handler, ""), std::string(kPropertySheetClass.text));
  ComPtr<IExplorerCommand> command;
  ASSERT_EQ(tavlin::testing::create_registered(std::string(kExplorerCommandClass.text), IID_IExplorerCommand, command.put()), S_OK);
  LPWSTR title = nullptr;
  ASSERT_EQ(command->GetTitle(nullptr, &title), S_OK);
  EXPECT_EQ(utf8_from_utf16(reinterpret_cast<const char16_t*>(title)), "Tavlin");
  // The title was allocated for the caller, who must free it with the COM allocator, after the
  // text has been converted.
  CoTaskMemFree(title);
  ComPtr<IShellExtInit> sheet;
  ASSERT_EQ(tavlin::testing::create_registered(std::string(kPropertySheetClass.text), IID_IShellExtInit, sheet.put()), S_OK);
  ComPtr<IExplorerCommand> wrong;
  // Both classes come from one module, so this checks that the property sheet class does not
  // answer for the command's interface.
  EXPECT_EQ(sheet->QueryInterface(IID_IExplorerCommand, wrong.put()), E_NOINTERFACE);
  EXPECT_NE(trace().find("DllGetClassObject 473FE50C-4547\n"), std::string::npos);

  // The second round runs with the keys already gone and must still return S_OK.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tavlin::testing::call_module_export(KZT_MENU_MODULE, "DllUnregisterServer").hr, S_OK);
  for (const auto& row : rows) {
    EXPECT_FALSE(registry.open_key(Hive::CurrentUser, "Software\\Classes\\CLSID\\" + std::string(row.id->text),
                                   platform::Access::Read));
  }
  // The handler key lies outside the CLSID branch, so its removal needs a check of its own.
  EXPECT_FALSE(registry.open_key(Hive::CurrentUser, handler, platform::Access::Read));
}

}  // namespace
}  // namespace tavlin::shell
