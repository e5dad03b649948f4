/*
 * Checks which notes filter_attention takes out of a status, and that statuses of other kinds come
 * back equal. The notes are shared constants, while each filter test dismisses what it needs in
 * its own Notices. The last test pins the equality of notes that the comparisons in the others
 * rest on.
 */
#include "app/ui/attention_filter.h"

#include <gtest/gtest.h>

#include "app/ui/notice_memory.h"

namespace tavlin::app {
namespace {

const Note kConflict = note::Conflict{"plan.pdf", "plan (web).pdf"};
const Note kNotSynced = note::NotSynced{"/home/u/Tavlin/big.iso", "It is too big to send."};
const Note kMassDelete = note::MassDelete{3, {"a.pdf", "b.pdf", "c.pdf"}};

TEST(FilterAttention, DropsDismissedNotesButNeverNotSyncedOnes) {
  Notices notices;
  dismiss(notices, kConflict);
  // The dismissal is recorded all the same; the filter has to ignore it for this kind.
  dismiss(notices, kNotSynced);
  EXPECT_EQ(filter_attention(status::Attention{{kConflict}}, notices), EngineStatus(status::UpToDate{0}));
  EXPECT_EQ(filter_attention(status::Attention{{kConflict, kNotSynced, kMassDelete}}, notices),
            EngineStatus(status::Attention{{kNotSynced, kMassDelete}}));
  EXPECT_EQ(filter_attention(status::Attention{{kNotSynced}}, notices), EngineStatus(status::Attention{{kNotSynced}}));
}

TEST(FilterAttention, OtherStatusesPassUnchanged) {
  Notices notices;
  dismiss(notices, kConflict);
  for (const EngineStatus& s : {EngineStatus(status::Paused{}), EngineStatus(status::Offline{4}),
                                EngineStatus(status::UpToDate{7}), EngineStatus(status::Waiting{0})})
    EXPECT_EQ(filter_attention(s, notices), s);
}

// A MassDelete and a WebTrash with the same count and names still differ, because the kind held is
// part of the comparison.
TEST(AttentionItemEquality, NamesCountInTheirOrder) {
  EXPECT_EQ(kMassDelete, Note(note::MassDelete{3, {"a.pdf", "b.pdf", "c.pdf"}}));
  EXPECT_NE(kMassDelete, Note(note::MassDelete{3, {"b.pdf", "a.pdf", "c.pdf"}}));
  EXPECT_NE(kMassDelete, Note(note::WebTrash{3, {"a.pdf", "b.pdf", "c.pdf"}}));
  EXPECT_NE(kMassDelete, Note(note::MassDelete{4, {"a.pdf", "b.pdf", "c.pdf"}}));
  EXPECT_EQ(Note(note::OldFolders{}), Note(note::OldFolders{}));
}

}  // namespace
}  // namespace tavlin::app
