/*
 * Exercises the sync database against real SQLite files in a temporary folder: how its file is
 * named, how it is opened and upgraded, and how its tables are written, listed and cleared. The
 * fixture opens one store per test, and a test that reopens the file first assigns an empty
 * SyncStore over the fixture's. Rows go in through the typed helpers where the test is about them,
 * and through raw SQL where it needs a state from outside them, such as an old index or a value of
 * the wrong type. Reads then check both content and order.
 */
#include "core/sync/sync_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/sha256.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

// Sixty-four characters, the length of a SHA-256 in hex. The store tests compare these as text, so
// they need not be the digest of real bytes.
const std::string kShaA(64, 'a');
const std::string kShaB(64, 'b');

class SyncDb : public ::testing::Test {
 protected:
  // Returns a value, so a fatal ASSERT can't be used here and the failure is recorded with EXPECT.
  // Calling it again opens the same file, which the reopening tests rely on.
  SyncStore open() {
    auto store = open_sync_db(file_);
    EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().text());
    return std::move(*store);
  }
  // Runs one or more statements separated by semicolons. The ASSERT ends this helper alone; the
  // calling test goes on after a failure.
  void sql(std::string_view text) {
    auto r = store_.db.exec(text);
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }

  // The order of these members matters: file_ is built from dir_ and store_ opens file_.
  // Destruction runs in reverse, so the store goes before the folder it lives in.
  TempDir dir_;
  std::filesystem::path file_ = dir_ / "sync-state-0123456789.sqlite3";
  SyncStore store_ = open();
};

TEST(SyncDbPath, IsNamedForTheFoldersPathKey) {
  const std::filesystem::path data = "/data";
  const auto path = sync_db_path(data, "/home/Me/Tavlin");
  // The name carries the first ten hex digits of the SHA-256 of the lower-cased path. The digest
  // here is taken from "/home/me/tavlin" although the call passed "/home/Me/Tavlin".
  EXPECT_EQ(path, data / ("sync-state-" + sha256_hex(std::string_view("/home/me/tavlin")).substr(0, 10) + ".sqlite3"));
  EXPECT_EQ(path.filename().string().size(), std::string("sync-state-0123456789.sqlite3").size());
  // Backslashes and letter case are evened out before hashing, so both spellings give
  // c:/users/me/tavlin.
  EXPECT_EQ(sync_db_path(data, "C:\\Users\\Me\\Tavlin"), sync_db_path(data, "c:/users/me/TAVLIN"));
  EXPECT_NE(sync_db_path(data, "/home/me/Tavlin"), sync_db_path(data, "/home/me/Other"));
}

TEST(SyncDbPath, BothSpellingsOfAFolderOpenTheSameFile) {
  TempDir dir;
  {
    // The inner block ends the first store's life before the second one opens, so the row must
    // come from the file.
    auto first = open_sync_db(sync_db_path(dir.path(), "/home/Me/Tavlin"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(entry_replace(*first, {"a.txt", "e1", 1, kShaA, 3, 100}));
  }
  auto second = open_sync_db(sync_db_path(dir.path(), "/HOME/me/tavlin"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*entries_count(*second), 1);
}

TEST_F(SyncDb, OpensInWalModeWithTheBusyTimeOut) {
  EXPECT_EQ(store_.db.query_text("PRAGMA journal_mode")->value_or(""), "wal");
  EXPECT_EQ(store_.db.query_int64("PRAGMA busy_timeout")->value_or(0), 5000);
  // Counts every table in the schema, so adding or removing one means changing this number.
  auto tables = store_.db.query_int64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
  EXPECT_EQ(tables->value_or(0), 9);
}

TEST_F(SyncDb, ReopeningKeepsEveryRow) {
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  ASSERT_TRUE(attention_upsert(store_, "b.txt", "Too big.", 5));
  // Dropping the store first means the rows below are read back through a new connection.
  store_ = SyncStore{};
  auto again = open();
  EXPECT_EQ(entries_all(again)->size(), 1u);
  EXPECT_THAT(*attention_all(again), ElementsAre(AttentionRow{"b.txt", "Too big."}));
}

TEST_F(SyncDb, AnOldIndexNameIsReplacedByTheNewOne) {
  // Puts the file into its earlier shape: the present index is gone and the old name is there
  // instead. Opening must then both drop the old one and create the new one.
  sql("DROP INDEX sync_entries_entity_ix; CREATE INDEX sync_entries_entity ON sync_entries (entity_id)");
  store_ = SyncStore{};
  store_ = open();
  // The sqlite_ names are left out because SQLite makes its own indexes for primary keys, and
  // those are not what is being checked.
  auto names = store_.db.query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'sync_entries' "
                               "AND name NOT LIKE 'sqlite_%'");
  std::vector<std::string> found;
  while (*names->step()) found.push_back(names->text(0));
  EXPECT_THAT(found, ElementsAre("sync_entries_entity_ix"));
}

TEST_F(SyncDb, AFileThatCannotBeOpenedIsAnError) {
  // SQLite can create a missing file but not the folder above it.
  auto bad = open_sync_db(dir_ / "missing-folder" / "x.sqlite3");
  EXPECT_FALSE(bad.has_value());
  // The explicit length of 3 keeps the NUL inside the path; without it the string would end at
  // "a". Opening must fail and not quietly create a file under the cut name.
  auto nul = open_sync_db(std::filesystem::path(std::string("a\0b", 3)));
  EXPECT_FALSE(nul.has_value());
}

TEST_F(SyncDb, EntriesAreListedCountedAndFoundByContentAndEntity) {
  ASSERT_TRUE(entry_replace(store_, {"z.txt", "e1", 1, kShaA, 3, 100}));
  ASSERT_TRUE(entry_replace(store_, {"a/b.txt", "e2", 7, kShaA, 3, 200}));
  ASSERT_TRUE(entry_replace(store_, {"m.txt", "e1", 2, kShaB, 3, 300}));
  ASSERT_TRUE(entry_replace(store_, {"n.txt", "e3", 2, kShaA, 4, 300}));

  EXPECT_EQ(*entries_count(store_), 4);
  auto all = entries_all(store_);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front(), (SyncEntry{"a/b.txt", "e2", 7, kShaA, 3, 200}));
  EXPECT_EQ(all->back().rel, "z.txt");

  // Content means fingerprint and size together, and the path passed in is left out. Of the three
  // kShaA rows, n.txt has size 4 and a/b.txt is the path asked about, which leaves z.txt.
  auto same = entries_with_content(store_, kShaA, 3, "a/b.txt");
  EXPECT_THAT(*same, ElementsAre(SyncEntry{"z.txt", "e1", 1, kShaA, 3, 100}));
  auto of_e1 = entries_of_entity(store_, "e1");
  ASSERT_EQ(of_e1->size(), 2u);
  EXPECT_EQ((*of_e1)[0].rel, "m.txt");
  EXPECT_EQ((*of_e1)[1].rel, "z.txt");
}

TEST_F(SyncDb, EntryReplaceOverwritesThePathsEntry) {
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e9", 2, kShaB, 5, 200}));
  EXPECT_THAT(*entries_all(store_), ElementsAre(SyncEntry{"a.txt", "e9", 2, kShaB, 5, 200}));
}

TEST_F(SyncDb, AFailedEntryReplaceKeepsTheOldEntry) {
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  // Refuses just version 2, so the replacement fails at its insert. If the old row has been
  // removed by then, a rollback must bring it back.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON sync_entries WHEN NEW.version = 2 BEGIN SELECT RAISE(ABORT, "
      "'refused'); END");
  auto failed = entry_replace(store_, {"a.txt", "e1", 2, kShaB, 3, 200});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, SQLITE_CONSTRAINT_TRIGGER);  // extended result codes are on
  EXPECT_THAT(*entries_all(store_), ElementsAre(SyncEntry{"a.txt", "e1", 1, kShaA, 3, 100}));
  // Autocommit on means no transaction was left open; otherwise later writes would wait inside it
  // uncommitted.
  EXPECT_TRUE(sqlite3_get_autocommit(store_.db.get()));
}

TEST_F(SyncDb, EntryReplaceJoinsACallersTransaction) {
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  auto outer = in_transaction(store_.db, [&]() -> SqlResult<void> {
    // The inner replacement succeeds and then the outer function reports an error. Version 1
    // survives only if the replacement did not commit on its own.
    if (auto r = entry_replace(store_, {"a.txt", "e1", 2, kShaB, 3, 200}); !r) return r;
    return std::unexpected(SqlError{SQLITE_ABORT, "changed my mind"});
  });
  ASSERT_FALSE(outer);
  EXPECT_THAT(*entries_all(store_), ElementsAre(SyncEntry{"a.txt", "e1", 1, kShaA, 3, 100}));
}

TEST_F(SyncDb, AValueOfTheWrongTypeFailsTheListWithItsColumn) {
  ASSERT_TRUE(entry_replace(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  // Columns count from 0 as rel, entity, version, fingerprint, size, mtime, so the text 'big' sits
  // at index 4. SQLite stores it as text because it can't be turned into a number. One such row
  // fails the whole list, though a.txt is sound.
  sql("INSERT INTO sync_entries VALUES ('b.txt', 'e2', 1, 'sha', 'big', 0)");
  auto all = entries_all(store_);
  ASSERT_FALSE(all);
  EXPECT_THAT(all.error().text(), HasSubstr("index 4"));
  // Size is now valid, so the read gets as far as reporting version, at index 2: 1.5 is not a
  // whole number and must not be cut to 1.
  sql("UPDATE sync_entries SET size = 1, version = 1.5 WHERE rel = 'b.txt'");
  all = entries_all(store_);
  ASSERT_FALSE(all);
  EXPECT_THAT(all.error().text(), HasSubstr("index 2"));
}

TEST_F(SyncDb, SentRowsAreUpsertedAndRead) {
  // A path with no row is a successful read that holds nothing, not an error.
  EXPECT_EQ(*sent_get(store_, "a.txt"), std::nullopt);
  ASSERT_TRUE(sent_upsert(store_, {"a.txt", "e1", 1, kShaA, 3, 100}));
  ASSERT_TRUE(sent_upsert(store_, {"a.txt", "e2", 4, kShaB, 9, 400}));
  EXPECT_EQ(*sent_get(store_, "a.txt"), (SyncEntry{"a.txt", "e2", 4, kShaB, 9, 400}));
  // Sent rows live apart from the entries, so writing them adds no entry.
  EXPECT_EQ(*entries_count(store_), 0);
}

TEST_F(SyncDb, StampingRowsAreUpsertedAndListedByRel) {
  ASSERT_TRUE(stamping_upsert(store_, "b.txt", kShaA, 1, 10));
  ASSERT_TRUE(stamping_upsert(store_, "a.txt", kShaA, 2, 20));
  ASSERT_TRUE(stamping_upsert(store_, "b.txt", kShaB, 3, 30));
  EXPECT_THAT(*stamping_all(store_), ElementsAre(StampingRow{"a.txt", kShaA, 2, 20}, StampingRow{"b.txt", kShaB, 3, 30}));
}

TEST_F(SyncDb, FoldersAreKnownOnlyWhenRecorded) {
  EXPECT_FALSE(*folder_known(store_, "docs"));
  sql("INSERT OR IGNORE INTO sync_folders (rel) VALUES ('docs')");
  EXPECT_TRUE(*folder_known(store_, "docs"));
  // Folder names are matched with their letter case, unlike the path that names the database file.
  EXPECT_FALSE(*folder_known(store_, "Docs"));
}

TEST_F(SyncDb, UploadTokensAreFoundByPathContentAndStampAndDeletedByPath) {
  // The time is in nanoseconds, so a change within the same second still makes a different stamp.
  const UploadStamp stamp{7, 1'700'000'000'123'456'789};
  ASSERT_TRUE(upload_token_set(store_, "a.bin", kShaA, "t1", stamp));
  ASSERT_TRUE(upload_token_set(store_, "a.bin", kShaB, "t2", stamp));
  ASSERT_TRUE(upload_token_set(store_, "b.bin", kShaA, "t3", stamp));
  EXPECT_EQ(*upload_token_get(store_, "a.bin", kShaB, stamp), "t2");
  EXPECT_EQ(*upload_token_get(store_, "b.bin", kShaB, stamp), std::nullopt);
  // The same content at another last write or size may have had other bytes sent under the token.
  EXPECT_EQ(*upload_token_get(store_, "a.bin", kShaB, UploadStamp{7, stamp.mtime_ns + 1}), std::nullopt);
  EXPECT_EQ(*upload_token_get(store_, "a.bin", kShaB, UploadStamp{8, stamp.mtime_ns}), std::nullopt);
  ASSERT_TRUE(upload_tokens_delete(store_, "a.bin"));
  EXPECT_EQ(*upload_token_get(store_, "a.bin", kShaA, stamp), std::nullopt);
  EXPECT_EQ(*upload_token_get(store_, "a.bin", kShaB, stamp), std::nullopt);
  EXPECT_EQ(*upload_token_get(store_, "b.bin", kShaA, stamp), "t3");
}

TEST_F(SyncDb, ATokenKeptWithoutAStampIsNeverResumed) {
  TempDir dir;
  {
    // Builds an uploads table without the stamp columns, as an older file would have it, and
    // closes it before the store opens it.
    auto old = Connection::open(dir / "sync.sqlite3");
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->exec("CREATE TABLE sync_uploads (rel TEXT NOT NULL, sha TEXT NOT NULL, token TEXT NOT NULL, "
                          "PRIMARY KEY (rel, sha)); INSERT INTO sync_uploads VALUES ('a.bin', 'x', 't1')"));
  }
  auto store = open_sync_db(dir / "sync.sqlite3");
  ASSERT_TRUE(store) << store.error().text();
  // Even a default stamp must not match. If the upgrade filled the missing stamp with plain zeros,
  // this lookup would find 't1'.
  EXPECT_EQ(*upload_token_get(*store, "a.bin", "x", UploadStamp{}), std::nullopt);
  ASSERT_TRUE(upload_token_set(*store, "a.bin", "x", "t2", UploadStamp{1, 2}));
  EXPECT_EQ(*upload_token_get(*store, "a.bin", "x", UploadStamp{1, 2}), "t2");
}

TEST_F(SyncDb, AttentionRowsAreOldestFirstThenByRel) {
  ASSERT_TRUE(attention_upsert(store_, "c.txt", "C", 10));
  ASSERT_TRUE(attention_upsert(store_, "b.txt", "B", 20));
  ASSERT_TRUE(attention_upsert(store_, "a.txt", "A", 20));
  // A second upsert renews the time as well as the message: c.txt moves from 10 to 30 and so from
  // second place to last. The two rows at 20 are ordered by rel.
  ASSERT_TRUE(attention_upsert(store_, "c.txt", "C again", 30));
  ASSERT_TRUE(attention_upsert(store_, "", "The folder is missing.", 5));
  EXPECT_THAT(*attention_all(store_),
              ElementsAre(AttentionRow{"", "The folder is missing."}, AttentionRow{"a.txt", "A"},
                          AttentionRow{"b.txt", "B"}, AttentionRow{"c.txt", "C again"}));
}

TEST_F(SyncDb, AttentionClearAlsoClearsTheConflict) {
  // Conflicts map a path to the name of its web copy. Clearing a.txt must leave the pair of b.txt
  // alone.
  sql("INSERT INTO sync_conflicts VALUES ('a.txt', 'a (web).txt'), ('b.txt', 'b (web).txt')");
  ASSERT_TRUE(attention_upsert(store_, "a.txt", "Changed on both sides.", 1));
  EXPECT_EQ(conflicts_all(store_)->size(), 2u);
  ASSERT_TRUE(attention_clear(store_, "a.txt"));
  EXPECT_TRUE(attention_all(store_)->empty());
  EXPECT_EQ(*conflicts_all(store_), (std::map<std::string, std::string>{{"b.txt", "b (web).txt"}}));
}

TEST_F(SyncDb, MetaValuesAreReadByKey) {
  EXPECT_EQ(*meta_get(store_, std::string(kMetaCursor)), std::nullopt);
  sql("INSERT INTO sync_meta VALUES ('cursor', 'c-42')");
  EXPECT_EQ(*meta_get(store_, std::string(kMetaCursor)), "c-42");
}

TEST_F(SyncDb, PendingRowsAreListedByKind) {
  sql("INSERT INTO sync_pending VALUES ('trash_on_web', 'b.txt', 'e2'), ('trash_on_web', 'a.txt', 'e1'), "
      "('recycle_local', 'c.txt', 'e3')");
  // The flag picks the kind: false lists trash_on_web, true lists recycle_local.
  EXPECT_THAT(*pending_list(store_, false), ElementsAre(PendingRow{"a.txt", "e1"}, PendingRow{"b.txt", "e2"}));
  EXPECT_THAT(*pending_list(store_, true), ElementsAre(PendingRow{"c.txt", "e3"}));
}

TEST_F(SyncDb, StatementsFailWhenATableIsGone) {
  // Removing the table makes the statements fail for certain, which must show as an error and not
  // as an empty list.
  sql("DROP TABLE sync_stamping");
  EXPECT_FALSE(stamping_all(store_));
  EXPECT_FALSE(stamping_upsert(store_, "a", kShaA, 1, 1));
}

}  // namespace
}  // namespace tavlin::sync
