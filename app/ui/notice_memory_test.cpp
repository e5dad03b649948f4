/*
 * Drives the shown and dismissed memory through sequences of calls, since each answer depends on
 * the ones before it. Every test has its own Notices, empty at first and then reused, so the order
 * of its statements matters.
 */
#include "app/ui/notice_memory.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

// Reduces a pick to its key, so that a step can say nullopt for no notice.
std::optional<std::string> key_of(Notices& notices, const EngineStatus& status) {
  auto picked = pick_notice(notices, status);
  return picked ? std::optional(picked->key) : std::nullopt;
}

TEST(PickNotice, SequencesShowEachCauseOnceWhileItLasts) {
  const note::Conflict conflict{"f", "g"};
  const note::NotSynced kept{"a", "Too deep."};
  struct Step {
    EngineStatus status;
    std::optional<std::string> shown;
  };
  // The steps are one history, not separate cases. After the status with the conflict alone, the
  // not-synced key is forgotten while the conflict key stays, so when both return the not-synced
  // notice is the new one. The signed-out key outlasts Waiting, which forgets nothing.
  const std::vector<Step> steps = {
      {status::Offline{3}, "offline"},
      {status::Offline{4}, std::nullopt},  // the same key
      {status::Syncing{activity::Sending{}, 1, 0, {}}, std::nullopt},
      {status::UpToDate{1}, std::nullopt},  // forgets everything
      {status::Offline{0}, "offline"},
      {status::Attention{{conflict, kept}}, "conflict:f:g"},
      {status::Attention{{conflict, kept}}, std::nullopt},  // both keys were remembered
      {status::Syncing{activity::Sending{}, 1, 0, {}}, std::nullopt},
      {status::Attention{{conflict}}, std::nullopt},  // kept's key is forgotten now
      {status::Attention{{kept, conflict}}, "not-synced:a:Too deep."},
      {status::SignedOut{}, "signed-out"},
      {status::Waiting{1}, std::nullopt},
      {status::SignedOut{}, std::nullopt},
  };
  Notices notices;
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(key_of(notices, steps[i].status), steps[i].shown) << i;
}

TEST(PickNotice, TitlesAndBodies) {
  Notices notices;
  EXPECT_EQ(pick_notice(notices, status::Offline{0}),
            (Notice{"offline", "Tavlin is offline",
                    "It will sync when you're back online. Your files are safe in the folder."}));
  // An up-to-date status clears the offline key; without it the next Offline would give nullopt
  // and there would be no body to read.
  EXPECT_EQ(pick_notice(notices, status::UpToDate{}), std::nullopt);
  EXPECT_EQ(pick_notice(notices, status::Offline{1})->body,
            "1 file wait to sync when you're back online. Your files are safe in the folder.");
  (void)pick_notice(notices, status::UpToDate{});
  EXPECT_EQ(pick_notice(notices, status::Offline{3})->body,
            "3 files wait to sync when you're back online. Your files are safe in the folder.");
  // No reset is needed before this one, as its key differs from the offline key.
  EXPECT_EQ(pick_notice(notices, status::SignedOut{}),
            (Notice{"signed-out", "Tavlin is signed out", "Sign in again to keep your folder in sync."}));
  EXPECT_EQ(pick_notice(notices, status::Attention{{note::OldFolders{}}})->title, "Old Orvik Folders");
}

TEST(Dismissal, KeysAndTheDeletionCountRule) {
  const std::pair<Note, const char*> keys[] = {
      {note::MassDelete{25, {"a"}}, "mass-delete:25"},
      {note::WebTrash{3, {"a"}}, "web-trash:3"},
      {note::Conflict{"f", "g"}, "conflict:f:g"},
      {note::NotSynced{"i", "r"}, "not-synced:i:r"},
      {note::OldFolders{}, "old-folders"},
  };
  for (const auto& [note, key] : keys) EXPECT_EQ(dismissal_key(note), key);

  Notices notices;
  // Names play no part in the key, but the count and the kind do: 25 matches 25, but neither 26
  // nor a web trash of 25.
  dismiss(notices, note::MassDelete{25, {"a", "b"}});
  EXPECT_TRUE(is_dismissed(notices, note::MassDelete{25, {"other"}})) << "whatever the names";
  EXPECT_FALSE(is_dismissed(notices, note::MassDelete{26, {"a", "b"}}));
  EXPECT_FALSE(is_dismissed(notices, note::WebTrash{25, {"a", "b"}}));
}

TEST(Dismissal, ForgettingMassDeleteNotesKeepsTheRestInOrder) {
  Notices notices;
  // The two notes to drop have a kept one between them, so the test also shows that the remaining
  // order holds.
  notices.notes.lock()->assign(
      {note::Conflict{"f", "g"}, note::MassDelete{2, {}}, note::OldFolders{}, note::MassDelete{3, {}}});
  forget_mass_delete_notes(notices);
  EXPECT_EQ(notices.notes.copy(), std::vector<Note>({note::Conflict{"f", "g"}, note::OldFolders{}}));
}

}  // namespace
}  // namespace tavlin::app
