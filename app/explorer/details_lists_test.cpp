/*
 * Runs installing and restoring against the fixture's registry and compares the values left
 * behind. The tests follow a list from the install through a repeat or a user's edit to its
 * removal, and read the saved records in between, since restoring depends on their exact form.
 * Text helpers are tested alone, without a registry.
 */
#include "app/explorer/details_lists.h"

#include "app/explorer/registry_fixture_test.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;

// Written out again instead of taken from the header, so a change to the header's text fails here.
constexpr const char* kOwn = "Velquist.OrvikFiles.Stamped;Velquist.OrvikFiles.Shared;Velquist.OrvikFiles.AlsoIn";
const std::string kSaved = "Software\\Velquist\\OrvikFilesGarrowick\\OriginalDetails";

class DetailsLists : public RegistryFixture {
 protected:
  // Machine-side writes are refused without elevation, so each test starts elevated; the last one
  // gives it up halfway.
  void SetUp() override { platform::set_elevated(true); }
  // Reads the machine side alone, not the merged view, to show where a list was really written.
  std::optional<std::string> machine(const std::string& key, const std::string& name) {
    return text(Hive::LocalMachine, "Software\\Classes\\" + key, name);
  }
  DetailsStore store;
};

TEST(DetailsListTexts, OwnPropertiesAreStrippedAndTheViewValuesAreExact) {
  struct Case {
    const char* in;
    // Covers stars before an own name, empty entries, and spaces, which are kept. The last row has
    // one letter more than an own name and must stay, as names are compared whole.
    const char* out;
  } cases[] = {
      {"System.Title;System.Author", "System.Title;System.Author"},
      {"System.Title;*Velquist.OrvikFiles.Shared;System.Size", "System.Title;System.Size"},
      {";;Velquist.OrvikFiles.Stamped;;System.Size;", "System.Size"},
      {" System.Title ;**Velquist.OrvikFiles.AlsoIn", " System.Title "},
      {"", ""},
      {"Velquist.OrvikFiles.StampedX", "Velquist.OrvikFiles.StampedX"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_own_properties(c.in), c.out) << c.in;
  // 27, 26 and 26 bytes for the names and 2 for the separators.
  EXPECT_EQ(std::string_view(kOwnPropertyList).size(), 81u);

  const auto top = top_view_values();
  ASSERT_EQ(top.size(), 5u);
  EXPECT_EQ(top[0].second,
            "prop:0(34)System.ItemNameDisplay;0System.DateModified;0System.ItemTypeText;0System.Size;0(14)Velquist."
            "OrvikFiles.Stamped;0(16)Velquist.OrvikFiles.Shared;1Velquist.OrvikFiles.AlsoIn;1System.DateCreated;"
            "1System.Author;1System.Keywords;1System.Title");
  std::vector<std::string> names;
  for (const auto& [name, value] : top) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ColumnList", "LogicalViewMode", "Name", "Order", "SortByList"}));
  EXPECT_EQ(folder_type_values()[0], (std::pair<std::string, std::string>{"CanonicalName", "OrvikFiles"}));
}

TEST_F(DetailsLists, AProgIdListGetsTheOwnListAtItsHeadAndComesBack) {
  // The default value of the extension's key names the ProgID, which makes Acme.Pdf the first key
  // searched.
  put(Hive::LocalMachine, "Software\\Classes\\.pdf", "", RegValue::sz("Acme.Pdf"));
  put(Hive::LocalMachine, "Software\\Classes\\Acme.Pdf", "PreviewDetails", RegValue::sz("prop:System.Title;System.Author"));
  const auto before = dump(Hive::LocalMachine);

  install_details_lists(store, {".pdf"});
  EXPECT_EQ(machine("Acme.Pdf", "PreviewDetails"), std::string("prop:") + kOwn + ";System.Title;System.Author");
  EXPECT_EQ(text(Hive::LocalMachine, kSaved, ".pdf|PreviewDetails"), "SAcme.Pdf\nprop:System.Title;System.Author");
  // FullDetails is found nowhere: written on the extension's own association, saved as absent.
  EXPECT_EQ(machine("SystemFileAssociations\\.pdf", "FullDetails"), std::string("prop:") + kOwn);
  EXPECT_EQ(text(Hive::LocalMachine, kSaved, ".pdf|FullDetails"), "ASystemFileAssociations\\.pdf");

  // Twice: no repeat, and the first saved value stays.
  install_details_lists(store, {".pdf"});
  // The second run finds the own head and leaves the list alone. Had it saved again, the record
  // would now hold the program's own list and the original would be lost.
  EXPECT_EQ(machine("Acme.Pdf", "PreviewDetails"), std::string("prop:") + kOwn + ";System.Title;System.Author");
  EXPECT_EQ(text(Hive::LocalMachine, kSaved, ".pdf|PreviewDetails"), "SAcme.Pdf\nprop:System.Title;System.Author");

  EXPECT_TRUE(restore_details_lists(store, {".pdf"}).empty());
  auto after = dump(Hive::LocalMachine);
  // The empty association key made for FullDetails stays, without values: the dump has values only.
  EXPECT_EQ(after, before);
  // Both records of the extension are gone, and the key went with the last of them.
  EXPECT_FALSE(platform::registry().open_key(Hive::LocalMachine, kSaved, platform::Access::Read));
}

TEST_F(DetailsLists, ListsFoundOnStarGoToTheAssociationAndEditsSurviveTheRestore) {
  // Only "*" has a list, so .txt takes its text, but the result must go to the .txt association
  // and leave "*" as it was.
  put(Hive::LocalMachine, "Software\\Classes\\*", "PreviewDetails", RegValue::sz("prop:System.Size"));
  // A user-side ProgID with a value is seen through HKCR, and its key is where the list goes.
  put(Hive::CurrentUser, "Software\\Classes\\.md", "", RegValue::sz("Notes.Md"));
  // The spaces, the prefix and the starred own entry all have to go before the new head is put on,
  // which leaves A;B behind it.
  put(Hive::CurrentUser, "Software\\Classes\\Notes.Md", "FullDetails", RegValue::sz("  prop:A;*Velquist.OrvikFiles.Shared;B "));
  install_details_lists(store, {".txt", ".md"});
  EXPECT_EQ(machine("SystemFileAssociations\\.txt", "PreviewDetails"), std::string("prop:") + kOwn + ";System.Size");
  EXPECT_EQ(machine("*", "PreviewDetails"), "prop:System.Size");
  EXPECT_EQ(machine("Notes.Md", "FullDetails"), std::string("prop:") + kOwn + ";A;B");
  // Saved as absent although a list was found, because that list was on the user's side and the
  // machine had none under this key.
  EXPECT_EQ(text(Hive::LocalMachine, kSaved, ".md|FullDetails"), "ANotes.Md");

  // The user moved the own list off the head: only the own entries go, the rest is kept.
  ASSERT_TRUE(store.write_machine_class_value("Notes.Md", "FullDetails", std::string("prop:A;") + kOwn));
  // A list still headed by the own list, saved as absent, loses the value.
  restore_details_lists(store, {".txt", ".md"});
  // The list no longer starts with the own names, so they are stripped and A remains. A value is
  // kept here even though none was saved, because the entry is the user's.
  EXPECT_EQ(machine("Notes.Md", "FullDetails"), "prop:A");
  EXPECT_EQ(machine("SystemFileAssociations\\.txt", "PreviewDetails"), std::nullopt);
  EXPECT_FALSE(platform::registry().open_key(Hive::LocalMachine, kSaved, platform::Access::Read));
}

// A is blank, B is a number and the first key does not exist, so the search goes on to C. Its
// spaces must come back too, as trimming is left to the caller.
TEST_F(DetailsLists, FirstKeyWithValueSkipsBlankValuesAndKeepsTheValueUntrimmed) {
  put(Hive::LocalMachine, "Software\\Classes\\A", "V", RegValue::sz("  \t"));
  put(Hive::LocalMachine, "Software\\Classes\\B", "V", RegValue::dword(1));
  put(Hive::LocalMachine, "Software\\Classes\\C", "V", RegValue::sz(" x "));
  auto found = first_key_with_value({"Missing", "A", "B", "C"}, store, "V");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::pair<std::string, std::string>{"C", " x "}));
  EXPECT_FALSE(first_key_with_value({"A", "B"}, store, "V"));
}

TEST_F(DetailsLists, RestoringUnelevatedGivesALineForEachRefusedWrite) {
  put(Hive::LocalMachine, "Software\\Classes\\.pdf", "", RegValue::sz("Acme.Pdf"));
  put(Hive::LocalMachine, "Software\\Classes\\Acme.Pdf", "PreviewDetails", RegValue::sz("prop:System.Title"));
  install_details_lists(store, {".pdf"});
  const auto installed = dump(Hive::LocalMachine);
  // Elevation is dropped only after the install, so there are records to work from and each write
  // or delete of the restore is refused.
  platform::set_elevated(false);
  const auto lines = restore_details_lists(store, {".pdf"});
  // Two lines per list, the class value first and its record second, with PreviewDetails before
  // FullDetails. The first list had a value and reads "put back"; the second was saved as absent
  // and reads "remove". A refusal does not stop the steps after it.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "columns: could not put back HKLM\\Software\\Classes\\Acme.Pdf value PreviewDetails: registry "
                       "error 5: access is denied",
                       "columns: could not remove " "HKLM\\" + kSaved + " value .pdf|PreviewDetails: registry error 5: access is denied",
                       "columns: could not remove HKLM\\Software\\Classes\\SystemFileAssociations\\.pdf value FullDetails: "
                       "registry error 5: access is denied",
                       "columns: could not remove HKLM\\" + kSaved + " value .pdf|FullDetails: registry error 5: access is denied"}));
  // Every value is still as installed, records included, so an elevated restore can be run later.
  EXPECT_EQ(dump(Hive::LocalMachine), installed);
}

}  // namespace
}  // namespace tavlin::app
