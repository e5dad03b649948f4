/*
 * Feeds sample records through page_json and compares the text that page_json_text makes of the
 * result with a literal. The samples sit in one table of Golden rows, built before a single loop
 * checks them, so a new case is a new row. The match is on the whole string, so key order, the
 * absence of spaces, and null against an empty list are all part of what is checked. The rows pair
 * filled records with bare ones to show both forms of an optional field.
 */
#include "app/ui/page_json.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

// One row of the table. The json is built while the table is initialised, so the loop has only the
// step to text left to do.
struct Golden {
  // Printed when the row fails, since the loop has one EXPECT_EQ for the whole table.
  const char* name;
  PageJson json;
  // Points at a string literal, which lives as long as the program. Long texts are split into
  // adjacent literals that the compiler joins, so a comma between two pieces would break the row.
  const char* text;
};

// An absent optional is expected as null with its key still present, and an empty list as []. The
// counts of a status view are independent of its rows: "status view" has one failed row and
// failedCount 60. A default SetupRecord is not all false either, as startWithWindows and
// explorerMarks start out true.
TEST(PageJson, EveryRecordAsCompactText) {
  // The byte 0xff never occurs in UTF-8. The literal is split after it because a hex escape takes
  // in each hex digit that follows, and the "e" of "eport" is one. The "not UTF-8" row expects the
  // bytes ef bf bd in its place, which is U+FFFD, and its literal is split for the same reason.
  const std::string bad_name = "r\xff" "eport.pdf";
  // An empty {} takes its meaning from the field it fills: in "prefs" it stands for the missing
  // download limit and gives null, while in "card without mono" the first {} is the list of lines
  // and gives [].
  const Golden cases[] = {
      {"button", page_json(Button{"sync-now", "Sync now", true}), R"({"id":"sync-now","label":"Sync now","primary":true})"},
      {"card without mono", page_json(MessageCard{Tone::Bad, {}, std::nullopt, {}}),
       R"({"tone":"bad","lines":[],"mono":null,"buttons":[]})"},
      {"card", page_json(MessageCard{Tone::Warn, {"a", "b"}, "x.pdf", {{"dismiss", "OK", false}}}),
       R"({"tone":"warn","lines":["a","b"],"mono":"x.pdf","buttons":[{"id":"dismiss","label":"OK","primary":false}]})"},
      {"popover bare", page_json(CardView{"upToDate", "Up to date", "", Tone::Ok, {}, {}, {}, {}, {}}),
       R"({"state":"upToDate","head":"Up to date","sub":"","tone":"ok","inflight":null,"alert":null,"footer":[],)"
       R"("files":[],"signedInAs":null})"},
      {"popover full",
       page_json(CardView{"syncing", "h", "s", Tone::Busy, InflightLine{"a.pdf", "1 KB of 2 KB"},
                          MessageCard{Tone::Ok, {"l"}, {}, {}}, {{"pause", "Pause", false}}, {"x", "y"}, "Ana"}),
       R"({"state":"syncing","head":"h","sub":"s","tone":"busy","inflight":{"name":"a.pdf","detail":"1 KB of 2 KB"},)"
       R"("alert":{"tone":"ok","lines":["l"],"mono":null,"buttons":[]},"footer":[{"id":"pause","label":"Pause",)"
       R"("primary":false}],"files":["x","y"],"signedInAs":"Ana"})"},
      {"menu", page_json(std::vector<MenuItem>{{"quit", "Quit Tavlin", true}}),
       R"([{"id":"quit","label":"Quit Tavlin","separatorBefore":true}])"},
      {"file row", page_json(StatusRow{"a.pdf", "Work / a / b", "1 KB", "pdf", "Sending soon"}),
       R"({"name":"a.pdf","folder":"Work / a / b","size":"1 KB","icon":"pdf","why":"Sending soon"})"},
      {"empty file row", page_json(StatusRow{}), R"({"name":"","folder":"","size":"","icon":"","why":""})"},
      {"inflight", page_json(InflightEntry{"a.pdf", "Uploading", 99, "pdf"}),
       R"({"name":"a.pdf","detail":"Uploading","percent":99,"icon":"pdf"})"},
      {"folder row escaped", page_json(FolderRow{"k1", R"(Say "hi" \ there)", "/home/a/w", "Counting"}),
       R"({"folderKey":"k1","label":"Say \"hi\" \\ there","path":"/home/a/w","status":"Counting"})"},
      {"status view",
       page_json(StatusWindowView{"failed", "1 couldn't be stamped", "The rest is stamped.", false, {},
                                  {{{"a.pdf", "Work", "1 KB", "pdf", "Tavlin could not take this file."}}, {}, {}, 60, 0, 0}}),
       R"({"state":"failed","head":"1 couldn't be stamped","sub":"The rest is stamped.","paused":false,"inflight":null,)"
       R"("failed":[{"name":"a.pdf","folder":"Work","size":"1 KB","icon":"pdf","why":"Tavlin could not take this file."}],)"
       R"("waiting":[],"stamped":[],"failedCount":60,"waitingCount":0,"stampedCount":0})"},
      {"status view in flight", page_json(StatusWindowView{"working", "h", "s", true, InflightEntry{"a", "d", 5, "doc"}, {}}),
       R"({"state":"working","head":"h","sub":"s","paused":true,"inflight":{"name":"a","detail":"d","percent":5,)"
       R"("icon":"doc"},"failed":[],"waiting":[],"stamped":[],"failedCount":0,"waitingCount":0,"stampedCount":0})"},
      {"failure rows", page_json(std::vector<FailureRow>{{"/t/a.pdf", "a.pdf", "r", "2026-03-02T10:00:00+01:00", true}}),
       R"([{"path":"/t/a.pdf","name":"a.pdf","reason":"r","at":"2026-03-02T10:00:00+01:00","retrying":true}])"},
      {"no folders", page_json(std::vector<FolderRow>{}), "[]"},
      {"credits", page_json(CreditsCard{"low", "Low credit", "$1.00", "100 credits", ""}),
       R"({"state":"low","label":"Low credit","amount":"$1.00","small":"100 credits","note":""})"},
      {"own key without button", page_json(OwnKeyCard{"ready", "Signed with your key", "l", {}}),
       R"({"state":"ready","title":"Signed with your key","line":"l","button":null})"},
      {"own key with button", page_json(OwnKeyCard{"noKey", "t", "l", "Set up"}),
       R"({"state":"noKey","title":"t","line":"l","button":"Set up"})"},
      {"setup", page_json(SetupRecord{true, "Ana", "/home/a/Tavlin", false, true, StampedFile{"report.pdf", "03-02"}, true}),
       R"({"signedIn":true,"name":"Ana","folder":"/home/a/Tavlin","startWithWindows":false,"explorerMarks":true,)"
       R"("firstFile":{"name":"report.pdf","when":"03-02"},"setupDone":true})"},
      {"setup fresh", page_json(SetupRecord{}),
       R"({"signedIn":false,"name":null,"folder":"","startWithWindows":true,"explorerMarks":true,"firstFile":null,)"
       R"("setupDone":false})"},
      {"prefs", page_json(PrefsRecord{"/t", true, false, true, true, "Ana", false, 512, {}, true}),
       R"({"folder":"/t","startWithWindows":true,"explorerMarks":false,"pauseOnMassDelete":true,"signedIn":true,)"
       R"("accountName":"Ana","noticesOn":false,"uploadLimitKbps":512,"downloadLimitKbps":null,"pauseMetered":true})"},
      {"not UTF-8", page_json(StatusRow{bad_name, "", "", "pdf", ""}),
       "{\"name\":\"r\xef\xbf\xbd" "eport.pdf\",\"folder\":\"\",\"size\":\"\",\"icon\":\"pdf\",\"why\":\"\"}"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each row that differs.
  for (const auto& c : cases) EXPECT_EQ(page_json_text(c.json), c.text) << c.name;
}

}  // namespace
}  // namespace tavlin::app
