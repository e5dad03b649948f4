/*
 * Holds the exact words, tones, buttons and keys that sync_status builds, mostly with tables of a
 * status and its expected text. Statuses are written as aggregates, where Syncing takes the
 * activity, the file count, the bytes left and the percent in that order. Some checks go on
 * through page_json, so the key names the page reads and their order are held as well. A change of
 * wording in sync_status.cpp has to be made here in the same step.
 */
#include "app/ui/page_json.h"
#include "app/ui/sync_status.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

// The state word serves twice: it is compared with the card and printed when another field of the
// row fails.
struct CardCase {
  EngineStatus status;
  const char* state;
  Tone tone;
  const char* head;
  const char* sub;
};

// UpToDate appears with 0, 1 and 5 because each takes a different sentence. The Attention rows
// hold two notes each to show which one wins: a MassDelete listed before a WebTrash still gives
// "webTrash", and a NotSynced beside a Conflict is not counted in "1 to check".
TEST(StatusView, StateWordsHeadsSubsAndTones) {
  using namespace status;
  const CardCase cases[] = {
      {UpToDate{0}, "upToDate", Tone::Ok, "Up to date", "Nothing is waiting to sync"},
      {UpToDate{1}, "upToDate", Tone::Ok, "Up to date", "Your 1 file is stamped and on the web"},
      {UpToDate{5}, "upToDate", Tone::Ok, "Up to date", "All 5 files stamped and on the web"},
      {Waiting{0}, "waiting", Tone::Busy, "Checking your folder", "Tavlin is looking for new files"},
      {Waiting{3}, "waiting", Tone::Busy, "3 files waiting to sync", "Tavlin will send them in a moment"},
      {Syncing{activity::Sending{}, 0, 0, {}}, "syncing", Tone::Busy, "Syncing 0 files", "Sending your files"},
      {Syncing{activity::CatchingUp{}, 4, 0, {}}, "syncing", Tone::Busy, "Catching up",
       "Catching up with changes from the web\u2026"},
      {Paused{}, "paused", Tone::Warn, "Paused", "Syncing is paused"},
      {Offline{0}, "offline", Tone::Warn, "Offline", "Nothing waiting to sync"},
      {Offline{1}, "offline", Tone::Warn, "Offline", "1 file wait to sync"},
      {SignedOut{}, "signedOut", Tone::Bad, "Signed out", "Sync is off"},
      {NeedsSetup{}, "needsSetup", Tone::Warn, "Finish setting up", "Pick your Tavlin folder to start syncing"},
      {Attention{{note::NotSynced{"a", "r."}, note::Conflict{"f.txt", "f (web).txt"}}}, "conflict", Tone::Warn,
       "Up to date, 1 to check", "Both copies kept"},
      {Attention{{note::NotSynced{"a", "r."}, note::NotSynced{"b", "r."}}}, "notSynced", Tone::Warn, "2 items not synced",
       "Kept on this computer"},
      {Attention{{note::OldFolders{}, note::NotSynced{"b", "r."}}}, "oldFolders", Tone::Warn, "Up to date",
       "Old Orvik Folders"},
      {Attention{{note::MassDelete{1, {"a"}}, note::WebTrash{2, {"b"}}}}, "webTrash", Tone::Bad, "Sync paused",
       "Waiting for you"},
  };
  for (const auto& c : cases) {
    const CardView view = build_status_view(c.status, {}, "Ana");
    EXPECT_EQ(view.state, c.state);
    EXPECT_EQ(view.tone, c.tone) << c.state;
    EXPECT_EQ(view.head, c.head) << c.state;
    EXPECT_EQ(view.sub, c.sub) << c.state;
    // Expected in each row, since the name is added after the visit and does not depend on the
    // state.
    EXPECT_EQ(view.signed_in_as, "Ana");
  }
}

TEST(StatusView, FootersAlertsAndTheFileInFlight) {
  const auto waiting = build_status_view(status::Waiting{2}, {}, std::nullopt);
  EXPECT_EQ(waiting.footer, std::vector<Button>({{"sync-now", "Sync now", true},
                                                 {"open-folder", "Open folder", false},
                                                 {"add-to-tavlin", "Add to Tavlin", false}}));
  // The last {} is an empty optional, so this card is built with no signed-in name.
  EXPECT_EQ(build_status_view(status::Paused{}, {}, {}).footer, std::vector<Button>({{"resume", "Resume syncing", true}}));
  const auto offline = build_status_view(status::Offline{2}, {}, {});
  EXPECT_TRUE(offline.footer.empty());
  // ASSERT stops the test here when the alert is missing, because the next line dereferences it.
  ASSERT_TRUE(offline.alert);
  EXPECT_EQ(offline.alert->lines[0], "Tavlin will sync when you're back online. Your files are safe in the folder.");
  const auto signed_out = build_status_view(status::SignedOut{}, {}, {});
  EXPECT_EQ(signed_out.alert->buttons, std::vector<Button>({{"sign-in", "Sign in", true}}));

  // Nothing is sent yet, so the line gives the total alone: 5'000'000 bytes are about 4.77 MiB,
  // rounded to "5 MB". With 2048 bytes sent, the next card shows both sizes.
  const auto upload = build_status_view(status::Syncing{activity::Uploading{"big.mov", 0, 5'000'000}, 1, 0, {}}, {}, {});
  EXPECT_EQ(upload.inflight, (InflightLine{"big.mov", "5 MB"}));
  const auto upload_part =
      build_status_view(status::Syncing{activity::Uploading{"big.mov", 2048, 5'000'000}, 1, 0, {}}, {}, {});
  EXPECT_EQ(upload_part.inflight, (InflightLine{"big.mov", "2 KB of 5 MB"}));
  // Sending names no file, so the recent list decides. A single file that is not waiting gives no
  // line; with a second one that is waiting, the first is passed over and "b" is shown.
  const auto sending = status::Syncing{activity::Sending{}, 1, 0, {}};
  EXPECT_EQ(build_status_view(sending, {{"a", false}}, {}).inflight, std::nullopt);
  EXPECT_EQ(build_status_view(sending, {{"a", false}, {"b", true}}, {}).inflight,
            (InflightLine{"b", "Waiting for its stamp"}));
}

TEST(StatusView, DeletionAndConflictCards) {
  std::vector<std::string> names;
  // 250 names go past the limit of 200, so the list must be cut while the alert and the button
  // still say 250.
  for (int i = 0; i < 250; ++i) names.push_back("f" + std::to_string(i));
  // The second WebTrash note must not be added in: the card takes its count from the first, 250
  // and not 251.
  const auto trash = build_status_view(
      status::Attention{{note::WebTrash{250, names}, note::WebTrash{1, {"other"}}}}, {}, {});
  EXPECT_EQ(trash.files.size(), 200u);
  EXPECT_EQ(trash.alert->lines[0], "250 files were moved to Trash on the web.");
  EXPECT_EQ(trash.footer, std::vector<Button>({{"see-deleted", "See the 250 files", false}}));
  // A count of 1 must change both the noun and the verb.
  EXPECT_EQ(build_status_view(status::Attention{{note::WebTrash{1, {"a"}}}}, {}, {}).alert->lines[0],
            "1 file was moved to Trash on the web.");

  const auto mass = build_status_view(status::Attention{{note::MassDelete{1, {"a"}}}}, {}, {});
  EXPECT_EQ(mass.alert->lines, std::vector<std::string>({"You deleted 1 file from your Tavlin folder.",
                                                          "Sync has paused, so nothing has changed on the web yet."}));
  // The ids match those of a web deletion, so the labels are what tells the two directions apart.
  EXPECT_EQ(mass.alert->buttons, std::vector<Button>({{"mass-delete-trash", "Move them to Trash on the web", true},
                                                      {"mass-delete-restore", "Put them back here", false}}));

  const auto conflict = build_status_view(status::Attention{{note::Conflict{"f.txt", "f (web).txt"}}}, {}, {});
  EXPECT_EQ(conflict.alert->lines[0], "f.txt changed here and on the web at the same time.");
  // The name of the copy stands apart from the lines, which hold only the sentences leading up to
  // it.
  EXPECT_EQ(conflict.alert->mono, "f (web).txt");
  // The reason brings its own full stop, which is what separates it from the sentence added after
  // it.
  const auto not_synced = build_status_view(status::Attention{{note::NotSynced{"deep", "Too deep."}}}, {}, {});
  EXPECT_EQ(not_synced.alert->lines,
            std::vector<std::string>({"deep", "Too deep. It stays here in your folder, untouched."}));
}

TEST(StatusTexts, SizesCountsActivitiesAndTheTrayLine) {
  // 0 bytes are lifted to the smallest size shown, and 1 byte is rounded up to it.
  EXPECT_EQ(human_size(0), "1 KB");
  EXPECT_EQ(human_size(1), "1 KB");
  // The two sides of the 1 MiB border: (1'048'575 + 1023) / 1024 is 1024, still in KB, and one
  // byte more moves to MB.
  EXPECT_EQ(human_size(1'048'575), "1024 KB");
  EXPECT_EQ(human_size(1'048'576), "1 MB");
  // One and a half times 1'073'741'824, so the decimal place is put to use.
  EXPECT_EQ(human_size(1'610'612'736), "1.5 GB");
  EXPECT_EQ(count_noun(0, "file", "files"), "0 files");
  EXPECT_EQ(count_noun(1, "file", "files"), "1 file");

  // The three a.txt rows walk through the choices for an upload: its own progress once 1024 bytes
  // are sent, the bare name when nothing is sent and bytes_left is 0, and otherwise bytes_left,
  // where 4096 must win over the file's own 2048.
  const std::pair<status::Syncing, const char*> activities[] = {
      {{activity::Sending{}, 1, 0, {}}, "Sending your files"},
      {{activity::Sending{}, 1, 3'145'728, {}}, "Stamping and uploading \u00b7 3 MB left"},
      {{activity::Settling{1}, 1, 0, {}}, "Waiting for 1 file to settle"},
      {{activity::BatterySaver{}, 1, 0, {}}, "Paused while Battery Saver is on"},
      {{activity::Uploading{"a.txt", 1024, 2048}, 1, 0, {}}, "Uploading a.txt \u00b7 1 KB of 2 KB"},
      {{activity::Uploading{"a.txt", 0, 2048}, 1, 0, {}}, "Uploading a.txt"},
      {{activity::Uploading{"a.txt", 0, 2048}, 1, 4096, {}}, "Uploading a.txt \u00b7 4 KB left"},
      {{activity::Checking{}, 1, 0, {}}, "Checking now\u2026"},
  };
  // Passes the status's own bytes_left, the same way the card and the status window do.
  for (const auto& [syncing, text] : activities) EXPECT_EQ(describe_activity(syncing, syncing.bytes_left), text);

  // UpToDate{3} and Offline{3} must leave their counts out, while Waiting and Syncing show theirs.
  // Attention gives its line even with no notes in it.
  const std::pair<EngineStatus, const char*> lines[] = {
      {status::UpToDate{3}, "Tavlin: up to date"},
      {status::Waiting{0}, "Tavlin: checking your folder"},
      {status::Waiting{2}, "Tavlin: 2 files waiting to sync"},
      {status::Syncing{activity::CatchingUp{}, 2, 0, {}}, "Tavlin: catching up with the web"},
      {status::Syncing{activity::Sending{}, 1, 0, {}}, "Tavlin: syncing 1 file"},
      {status::Paused{}, "Tavlin: paused"},
      {status::Offline{3}, "Tavlin: offline"},
      {status::SignedOut{}, "Tavlin: signed out"},
      {status::NeedsSetup{}, "Tavlin: finish setting up"},
      {status::Attention{}, "Tavlin: needs your attention"},
  };
  for (const auto& [status, text] : lines) EXPECT_EQ(tray_status_line(status), text);
}

TEST(StatusTexts, StampsTonightOnlyOnAnUpToDateCard) {
  // The held count takes the place of the sub, so the 2 stamped files are no longer mentioned.
  // With 0 held, on the next line, the sub stays as it was.
  EXPECT_EQ(add_stamps_tonight(build_status_view(status::UpToDate{2}, {}, {}), 1).sub, "1 file \u00b7 Stamps tonight");
  EXPECT_EQ(add_stamps_tonight(build_status_view(status::UpToDate{2}, {}, {}), 0).sub, "All 2 files stamped and on the web");
  const auto waiting = build_status_view(status::Waiting{2}, {}, {});
  // A card in another state must come back equal in every compared field, although 3 files are
  // held.
  EXPECT_EQ(add_stamps_tonight(waiting, 3), waiting);
}

// Each row gives a note with its title, body and key. WebTrash{1, {}} has no names, so it tests
// the singular verb and a key that ends in its colon.
TEST(StatusTexts, NoticeTextsAndKeys) {
  const std::tuple<Note, const char*, const char*, const char*> notes[] = {
      {note::MassDelete{2, {"a", "b"}}, "You deleted 2 files from Tavlin",
       "Sync has paused, so nothing has changed on the web yet. Open Tavlin to choose.", "mass-delete:2:a"},
      {note::WebTrash{1, {}}, "1 file was moved to Trash on the web",
       "Sync has paused, so nothing has changed here yet. Open Tavlin to choose.", "web-trash:1:"},
      {note::Conflict{"f", "g"}, "Both copies kept",
       "f changed here and on the web at the same time. The web one is beside yours.", "conflict:f:g"},
      {note::NotSynced{"i", "Why."}, "Kept on this computer", "i: Why.", "not-synced:i:Why."},
      {note::OldFolders{}, "Old Orvik Folders",
       "Your old Orvik Folders aren't watched anymore. Move anything you want stamped into your Tavlin folder.",
       "old-folders"},
  };
  for (const auto& [note, title, body, key] : notes) {
    EXPECT_EQ(notice_text(note), (NoticeText{title, body}));
    EXPECT_EQ(note_key(note), key);
  }
}

TEST(MenuItems, NineEntriesWithThePauseAndTheNameInPlace) {
  const auto items = menu_items(false, std::nullopt);
  // ASSERT comes first because the checks below index up to 8.
  ASSERT_EQ(items.size(), 9u);
  // The positions are part of the check: 2 holds pause or resume, 6 the account and 8 the way out.
  EXPECT_EQ(items[2], (MenuItem{"pause", "Pause syncing", false}));
  EXPECT_EQ(items[6], (MenuItem{"switch-account", "Switch account", true}));
  EXPECT_EQ(items[8], (MenuItem{"quit", "Quit Tavlin", true}));
  const auto paused = menu_items(true, "Ana");
  EXPECT_EQ(paused[2], (MenuItem{"resume", "Resume syncing", false}));
  EXPECT_EQ(paused[6].label, "Ana \u00b7 Switch account");
  // A name that is present but empty must read like no name, with no dot before the label.
  EXPECT_EQ(menu_items(true, "")[6].label, "Switch account");
  // The third member of a MenuItem reaches the page as "separatorBefore", and a false value is
  // written out, not left away.
  EXPECT_EQ(page_json(menu_items(false, {}))[0].dump(), R"({"id":"sync-now","label":"Sync now","separatorBefore":false})");
}

TEST(UiRecords, TheCardJsonHasEveryKeyInOrder) {
  const auto view = build_status_view(status::Attention{{note::Conflict{"f", "g"}}}, {}, std::nullopt);
  // The card is compared as one dumped string, so the order of the keys counts, and so do null for
  // an empty optional and [] for an empty list. In the note, "f" is the file and "g" the copy,
  // which lands in "mono".
  EXPECT_EQ(page_json(view).dump(),
            R"({"state":"conflict","head":"Up to date, 1 to check","sub":"Both copies kept","tone":"warn",)"
            R"("inflight":null,"alert":{"tone":"warn","lines":["f changed here and on the web at the same time.",)"
            R"("Both are kept. The web one is beside yours as"],"mono":"g","buttons":[{"id":"show-both",)"
            R"("label":"Show both","primary":false},{"id":"dismiss","label":"OK","primary":false}]},)"
            R"("footer":[],"files":[],"signedInAs":null})");
  const auto up = build_status_view(status::UpToDate{0}, {}, "Ana");
  EXPECT_EQ(page_json(up)["signedInAs"], "Ana");
  // An upload with a total of 0 still gives an object here, because the line depends on the
  // activity and only its detail on the sizes.
  EXPECT_TRUE(page_json(build_status_view(status::Syncing{activity::Uploading{"a", 0, 0}, 1, 0, {}}, {}, {}))["inflight"]
                  .is_object());
}

}  // namespace
}  // namespace tavlin::app
