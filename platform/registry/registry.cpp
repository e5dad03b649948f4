/*
 * Keeps a Windows-style registry in two SQLite files, one for HKCU and one for HKLM, and answers
 * HKCR by merging Software\Classes of both. A call splits and folds its path, then does its SQL in
 * a transaction of the hive's HiveState, which opens the file on first use and loads the hooks,
 * rows that deny access or force an error code. Changes to keys and values stamp a rising counter
 * on the key and its ancestors. KeyWatch compares those stamps, woken by a process-wide signal for
 * writes made here and by polling for those of other processes.
 */
#include "platform/registry/registry.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/text.h"
#include "platform/registry/hive_file.h"
#include "platform/system/elevation.h"
#include "platform/system/environment.h"

namespace tavlin::platform {

namespace {

// ---- names ------------------------------------------------------------------------------------

// Windows compares registry names by upper-casing them code point by code point; the C.UTF-8
// locale gives the same simple mapping whatever locale the process runs in.
locale_t fold_locale() {
  // Made once and kept for the life of the process. newlocale gives null when the locale is
  // missing; fold then changes ASCII letters only.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// The result is stored in the fold columns and in hook paths and is what lookups compare. A change
// to this mapping would leave rows already on disk out of reach under their old fold.
std::string fold(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  locale_t loc = fold_locale();
  // The loop has no step of its own: next_code_point moves i past what it read, and start
  // remembers where that began.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const auto c = next_code_point(name, i);
    if (!c) {
      out += name.substr(start, i - start);  // stray bytes stay as they are
    } else if (*c < 0x80) {
      out += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
    } else {
      append_utf8(out, loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(*c), loc)) : *c);
    }
  }
  return out;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound is <= so that start may equal the size once; that turn finds an empty part, adds
  // nothing and ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string folded_path(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '\\';
    out += fold(part);
  }
  return out;
}

// Whether the folded path `key` is `at` or lies below it.
bool at_or_below(std::string_view key, std::string_view at) {
  // The empty path is the hive's root, and every key is at or below it.
  if (at.empty()) return true;
  // The separator must follow the prefix: SOFTWARE\APP lies below SOFTWARE, SOFTWAREX does not.
  return key == at || (key.size() > at.size() && key.starts_with(at) && key[at.size()] == '\\');
}

const std::vector<std::string> kClassesPrefix = {"Software", "Classes"};

std::vector<std::string> classes_parts(const std::vector<std::string>& parts) {
  std::vector<std::string> out = kClassesPrefix;
  out.insert(out.end(), parts.begin(), parts.end());
  return out;
}

RegError denied() { return {kErrorAccessDenied, {}}; }
RegError not_found() { return {kErrorFileNotFound, {}}; }
// Every SQLite failure is reported under one registry code; the message from SQLite is kept only
// in the detail.
RegError io_error(const SqlError& e) { return {kErrorRegistryIoFailed, e.message}; }

// ---- hive file work, always under the hive's lock -------------------------------------------

// A statement prepared with its arguments bound to ?1, ?2, ...
template <class... Args>
RegResult<Statement> bound(const Connection& file, std::string_view sql, const Args&... args) {
  auto st = file.query(sql, args...);
  if (!st) return std::unexpected(io_error(st.error()));
  return std::move(*st);
}

template <class... Args>
RegResult<void> exec_sql(const Connection& file, std::string_view sql, const Args&... args) {
  auto st = bound(file, sql, args...);
  if (!st) return std::unexpected(st.error());
  if (auto done = st->run(); !done) return std::unexpected(io_error(done.error()));
  return {};
}

// The first column of the first row as a number, or none when there is no row.
template <class... Args>
RegResult<std::optional<std::int64_t>> query_int(const Connection& file, std::string_view sql, const Args&... args) {
  auto st = bound(file, sql, args...);
  if (!st) return std::unexpected(st.error());
  // One step is enough for the INSERT, UPDATE and DELETE statements with RETURNING too: SQLite
  // makes all their changes before it hands out the first row.
  auto row = st->step();
  if (!row) return std::unexpected(io_error(row.error()));
  if (!*row) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(st->int64(0));
}

// Calls read(statement) for each row of the query.
template <class Read, class... Args>
RegResult<void> each_row(const Connection& file, std::string_view sql, Read read, const Args&... args) {
  auto st = bound(file, sql, args...);
  if (!st) return std::unexpected(st.error());
  if (auto done = for_each_row(*st, read); !done) return std::unexpected(io_error(done.error()));
  return {};
}

// The deny and fail rows of one hive file. Paths and value names are folded when stored, so keys
// passed in must be folded as well. A deny covers its key and everything below; a fail covers its
// own key, except when a whole tree is deleted.
struct Hooks {
  struct Deny {
    std::string path;
    unsigned access;
  };
  struct Fail {
    std::string path;
    std::optional<std::string> name;
    std::uint32_t code;
  };
  std::vector<Deny> denies;
  std::vector<Fail> fails;

  // One shared access bit is enough: a deny of writing also refuses an open that asks for reading
  // and writing together.
  bool denied(const std::string& key, Access access) const {
    for (const auto& d : denies)
      if ((d.access & static_cast<unsigned>(access)) && at_or_below(key, d.path)) return true;
    return false;
  }
  // Whether writing is denied anywhere in the tree at `key`, so that deleting it is refused whole.
  bool tree_denied(const std::string& key) const {
    // Looks both ways: deleting A\B is refused by a deny on A, which covers it, and by one on
    // A\B\C, which would be deleted with it.
    for (const auto& d : denies)
      if ((d.access & static_cast<unsigned>(Access::Write)) && (at_or_below(key, d.path) || at_or_below(d.path, key)))
        return true;
    return false;
  }
  // A hook without a name hits every write to the key. One with a name hits only that value, so a
  // call without a name, as key creation makes, passes it by.
  std::optional<std::uint32_t> failing(const std::string& key, std::optional<std::string_view> name) const {
    for (const auto& f : fails) {
      if (f.path != key) continue;
      if (!f.name || (name && *f.name == fold(*name))) return f.code;
    }
    return std::nullopt;
  }
  std::optional<std::uint32_t> failing_in_tree(const std::string& key) const {
    // Hooks that name a value count here as well, since deleting the tree would delete that value.
    for (const auto& f : fails)
      if (at_or_below(f.path, key)) return f.code;
    return std::nullopt;
  }
};

// Runs inside each transaction rather than once, so a hook added by another process holds from the
// next call on.
RegResult<Hooks> load_hooks(const Connection& file) {
  Hooks hooks;
  auto done = each_row(file, "SELECT kind, path, name, access, code, name IS NULL FROM hooks", [&](const Statement& st) {
    std::string kind = st.text(0);
    if (kind == "deny") {
      hooks.denies.push_back({st.text(1), static_cast<unsigned>(st.int64(3))});
    } else if (kind == "fail") {
      std::optional<std::string> name;
      // The sixth column tells a NULL name, which stands for the whole key, from an empty name,
      // which is a value name like any other.
      if (st.int64(5) == 0) name = st.text(2);
      hooks.fails.push_back({st.text(1), name, static_cast<std::uint32_t>(st.int64(4))});
    }
  });
  if (!done) return std::unexpected(done.error());
  return hooks;
}

// The root's parent is 0, an id no key has: the climb in touch stops there, and KeyWatch uses 0
// for a key that does not exist.
constexpr std::int64_t kRootId = 1;

// The table allows a fold once per parent, so there is at most one row to find, however the name
// is spelled.
RegResult<std::optional<std::int64_t>> child_id(const Connection& file, std::int64_t parent, std::string_view name) {
  return query_int(file, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2", parent, std::string_view(fold(name)));
}

// The key's row id, or none when it (or a parent) is missing.
RegResult<std::optional<std::int64_t>> resolve(const Connection& file, const std::vector<std::string>& parts) {
  // Walks down from the root with one query per part; no parts at all gives the root itself.
  std::int64_t id = kRootId;
  for (const auto& part : parts) {
    auto next = child_id(file, id, part);
    if (!next) return std::unexpected(next.error());
    if (!*next) return std::optional<std::int64_t>();
    id = **next;
  }
  return std::optional<std::int64_t>(id);
}

// One step of the hive's change counter, for the writes of one transaction.
RegResult<std::int64_t> next_counter(const Connection& file) {
  // Raised and read in one statement inside the caller's write transaction, so no two committed
  // writes to the hive share a number.
  auto value = query_int(file, "UPDATE meta SET value = value + 1 WHERE name = 'counter' RETURNING value");
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(RegError{kErrorRegistryIoFailed, "the hive has no change counter"});
  return **value;
}

// Marks a change in the key: its own mark, and the tree mark of it and of every ancestor.
RegResult<void> touch(const Connection& file, std::int64_t id, std::int64_t counter) {
  if (auto done = exec_sql(file, "UPDATE keys SET seq = ?2 WHERE id = ?1", id, counter); !done) return done;
  // The climb starts at the key and adds parents up to the root. With root 1, Software 2 and App 5
  // below it, touching 5 sets the tree mark of 5, 2 and 1, while only 5 gets a new seq.
  return exec_sql(file,
                  "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k JOIN up ON k.id = up.id "
                  "WHERE k.parent != 0) UPDATE keys SET tree_seq = ?2 WHERE id IN (SELECT id FROM up)",
                  id, counter);
}

RegResult<void> touch_now(const Connection& file, std::int64_t id) {
  auto counter = next_counter(file);
  if (!counter) return std::unexpected(counter.error());
  return touch(file, id, *counter);
}

// The fold travels with the value so that merged_rows can match names from two hives without
// folding them again.
struct ValueRow {
  std::string fold;
  NamedValue value;
};

RegResult<std::vector<ValueRow>> list_values(const Connection& file, std::int64_t id) {
  std::vector<ValueRow> rows;
  auto done = each_row(file, "SELECT name, fold, type, data FROM vals WHERE key = ?1 ORDER BY id", [&](const Statement& st) {
    rows.push_back({st.text(1), {st.text(0), {static_cast<RegType>(st.int64(2)), st.blob(3)}}});
  }, id);
  if (!done) return std::unexpected(done.error());
  return rows;
}

struct SubkeyRow {
  std::string name;
  std::string fold;
};

RegResult<std::vector<SubkeyRow>> list_subkeys(const Connection& file, std::int64_t id) {
  std::vector<SubkeyRow> rows;
  auto done = each_row(file, "SELECT name, fold FROM keys WHERE parent = ?1 ORDER BY fold, name", [&](const Statement& st) {
    rows.push_back({st.text(0), st.text(1)});
  }, id);
  if (!done) return std::unexpected(done.error());
  return rows;
}

// A missing value is an empty optional, not an error, so that get_value can go on to the next
// place.
RegResult<std::optional<RegValue>> find_value(const Connection& file, std::int64_t id, std::string_view name) {
  auto st = bound(file, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2", id, std::string_view(fold(name)));
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(io_error(row.error()));
  if (!*row) return std::optional<RegValue>();
  return std::optional<RegValue>(RegValue{static_cast<RegType>(st->int64(0)), st->blob(1)});
}

// The underlying places of a key: one for HKCU or HKLM, two for HKCR (HKCU first, as it wins).
struct Place {
  Hive hive;
  std::vector<std::string> parts;
};

// For HKCR the path .txt becomes Software\Classes\.txt in both hives. The order matters: get_value
// takes the first value it meets, and merged_rows lets earlier rows hide later ones.
std::vector<Place> places(Hive hive, std::string_view path) {
  auto parts = split_path(path);
  if (hive != Hive::ClassesRoot) return {{hive, std::move(parts)}};
  auto classes = classes_parts(parts);
  return {{Hive::CurrentUser, classes}, {Hive::LocalMachine, classes}};
}

// HKCU has no check here, HKLM needs elevation, and HKCR is refused outright because a write could
// not tell which of its two hives is meant.
RegResult<void> check_writable(Hive hive) {
  if (hive == Hive::ClassesRoot) return std::unexpected(RegError{kErrorAccessDenied, "HKCR is a read view"});
  if (hive == Hive::LocalMachine && !is_elevated()) return std::unexpected(denied());
  return {};
}

// Bytes are stored as given with one zero after them, so "ab" takes three bytes and an empty text
// takes one.
std::vector<std::uint8_t> text_data(std::string_view text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

}  // namespace

// ---- RegError and RegValue ------------------------------------------------------------------

std::string RegError::text() const {
  // Code 2 with the detail "no such key" reads: registry error 2: the key or value does not exist
  // (no such key).
  std::string what;
  switch (code) {
    case kErrorFileNotFound: what = "the key or value does not exist"; break;
    case kErrorAccessDenied: what = "access is denied"; break;
    case kErrorWriteFault: what = "the write failed"; break;
    case kErrorInvalidParameter: what = "the request is not valid"; break;
    case kErrorMoreData: what = "the buffer is too small"; break;
    case kErrorRegistryIoFailed: what = "the registry file could not be read or written"; break;
    case kErrorUnsupportedType: what = "the value is not of the asked type"; break;
    default: what = "the registry call failed"; break;
  }
  std::string out = "registry error " + std::to_string(code) + ": " + what;
  if (!detail.empty()) out += " (" + detail + ")";
  return out;
}

RegValue RegValue::sz(std::string_view text) { return {RegType::Sz, text_data(text)}; }
RegValue RegValue::expand_sz(std::string_view text) { return {RegType::ExpandSz, text_data(text)}; }

// Each text ends in a zero and one more zero ends the list: "a" and "bc" give 61 00 62 63 00 00,
// in hex. An empty text inside the list reads back as its end, so texts() drops it and whatever
// follows.
RegValue RegValue::multi_sz(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> data;
  for (const auto& t : texts) {
    data.insert(data.end(), t.begin(), t.end());
    data.push_back(0);
  }
  data.push_back(0);
  return {RegType::MultiSz, std::move(data)};
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12. The shifts make this independent of the
// machine's own byte order.
RegValue RegValue::dword(std::uint32_t n) {
  return {RegType::Dword,
          {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
           static_cast<std::uint8_t>(n >> 24)}};
}

RegValue RegValue::dword_big_endian(std::uint32_t n) {
  return {RegType::DwordBigEndian,
          {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
           static_cast<std::uint8_t>(n)}};
}

RegValue RegValue::binary(std::span<const std::uint8_t> bytes) {
  return {RegType::Binary, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::optional<std::string> RegValue::text() const {
  if (type != RegType::Sz && type != RegType::ExpandSz) return std::nullopt;
  // Reads up to the first zero, or to the end of the data when another program's value has none;
  // bytes after the zero are ignored.
  auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  return std::string(data.begin(), end);
}

std::optional<std::vector<std::string>> RegValue::texts() const {
  if (type != RegType::MultiSz) return std::nullopt;
  std::vector<std::string> out;
  auto it = data.begin();
  while (it != data.end()) {
    auto end = std::find(it, data.end(), std::uint8_t{0});
    if (end == it) break;  // the empty text ends the list
    out.emplace_back(it, end);
    // A last text without its zero is still taken; the test keeps the iterator from stepping past
    // the end.
    it = end == data.end() ? end : end + 1;
  }
  return out;
}

// Both the size and the type must fit: four bytes of Binary are no number, nor is a Dword of any
// other length.
std::optional<std::uint32_t> RegValue::number() const {
  if (data.size() != 4) return std::nullopt;
  // Each byte is widened to an unsigned 32-bit number before its shift; as a plain int, a top byte
  // of 0x80 or more would be shifted into the sign bit.
  if (type == RegType::Dword)
    return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
           std::uint32_t{data[3]} << 24;
  if (type == RegType::DwordBigEndian)
    return std::uint32_t{data[3]} | std::uint32_t{data[2]} << 8 | std::uint32_t{data[1]} << 16 |
           std::uint32_t{data[0]} << 24;
  return std::nullopt;
}

// ---- Registry -------------------------------------------------------------------------------

namespace {

// Writes made in this process wake the watches at once; only other processes' writes need the poll.
struct WriteSignal {
  // Guards generation. There is one signal for the whole process, shared by all hives and roots,
  // so a waiter may be woken by a write that does not concern it and must check its own marks.
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;
};

WriteSignal& write_signal() {
  static WriteSignal signal;
  return signal;
}

void signal_write() {
  auto& signal = write_signal();
  {
    // The count changes under the mutex, so a waiter that has just tested it and is about to sleep
    // cannot miss the notification.
    std::lock_guard lock(signal.mutex);
    ++signal.generation;
  }
  signal.changed.notify_all();
}

std::uint64_t write_generation() {
  auto& signal = write_signal();
  std::lock_guard lock(signal.mutex);
  return signal.generation;
}

// Sleeps until a write of this process after `seen`, or for `pause`.
void wait_for_write(std::uint64_t seen, std::chrono::steady_clock::duration pause) {
  auto& signal = write_signal();
  std::unique_lock lock(signal.mutex);
  // The test on generation ends the wait at once when a write came between the caller's reading of
  // seen and this call, and sleeps on after a spurious wake-up.
  signal.changed.wait_for(lock, pause, [&] { return signal.generation != seen; });
}

}  // namespace

// One hive's file with its single connection. The mutex puts all work on it in this process in a
// row, and it is not recursive: a body passed to with, read or write must not call back into the
// same hive.
struct Registry::HiveState {
  std::filesystem::path file_path;
  std::mutex mutex;
  std::optional<Connection> file;

  // Runs body(file) under the lock, opening the file on first use.
  template <class F>
  auto with(F&& body) -> decltype(body(std::declval<const Connection&>())) {
    std::lock_guard lock(mutex);
    if (!file) {
      std::error_code ec;
      // The error is dropped on purpose: without the folder the open below fails and gives the
      // message.
      std::filesystem::create_directories(file_path.parent_path(), ec);
      auto opened = open_hive_file(file_path);
      // file stays empty after a failed open, so the next call tries again.
      if (!opened) return std::unexpected(io_error(opened.error()));
      file.emplace(std::move(*opened));
    }
    return body(*file);
  }

  // Runs body(file, hooks) in one write transaction, committed when the body succeeds.
  template <class F>
  auto write(F&& body) -> decltype(body(std::declval<const Connection&>(), std::declval<const Hooks&>())) {
    using Result = decltype(body(std::declval<const Connection&>(), std::declval<const Hooks&>()));
    return with([&](const Connection& f) -> Result {
      // Immediate takes SQLite's write lock at the start, so what the hooks and the body read
      // cannot be changed by another process before the commit.
      auto tx = Transaction::begin(f, TransactionKind::Immediate);
      if (!tx) return std::unexpected(io_error(tx.error()));
      auto hooks = load_hooks(f);
      if (!hooks) return std::unexpected(hooks.error());
      auto result = body(f, *hooks);
      // Leaves without the commit, so steps the body had already made do not reach the file.
      // Bodies count on this and may fail halfway.
      if (!result) return result;
      if (auto done = tx->commit(); !done) return std::unexpected(io_error(done.error()));
      // Comes after the commit, so that a woken watch finds the new marks in the file. The hive's
      // mutex is still held, which fixes the lock order: the hive first, then the signal. No code
      // may take a hive's lock while it holds the signal's.
      signal_write();
      return result;
    });
  }

  // Runs body(file, hooks) on a consistent reading of the file.
  template <class F>
  auto read(F&& body) -> decltype(body(std::declval<const Connection&>(), std::declval<const Hooks&>())) {
    using Result = decltype(body(std::declval<const Connection&>(), std::declval<const Hooks&>()));
    return with([&](const Connection& f) -> Result {
      auto tx = Transaction::begin(f);
      if (!tx) return std::unexpected(io_error(tx.error()));
      auto hooks = load_hooks(f);
      // The transaction is ended by a commit even when the body failed, and a failure of that
      // commit is reported only if there is no earlier error to return.
      Result result = hooks ? body(f, *hooks) : Result(std::unexpected(hooks.error()));
      if (auto done = tx->commit(); !done && result) return std::unexpected(io_error(done.error()));
      return result;
    });
  }

  // Watches and revisions ask for it often, so it stays prepared on the file's connection.
  RegResult<std::int64_t> data_version() {
    return with([&](const Connection& f) -> RegResult<std::int64_t> {
      if (!data_version_query) {
        auto prepared = f.prepare("PRAGMA data_version");
        if (!prepared) return std::unexpected(io_error(prepared.error()));
        data_version_query.emplace(std::move(*prepared));
      }
      auto row = data_version_query->step();
      // The column is read before the reset, which ends the row. The reset comes before the error
      // check, so the statement is ready for the next call on either path.
      const std::int64_t version = row && *row ? data_version_query->int64(0) : 0;
      (void)data_version_query->reset();
      if (!row) return std::unexpected(io_error(row.error()));
      return version;
    });
  }

 private:
  std::optional<Statement> data_version_query;  // after `file`, so it is finalized first
};

Registry::Registry(std::filesystem::path root)
    : root_(std::move(root)), current_user_(std::make_unique<HiveState>()), local_machine_(std::make_unique<HiveState>()) {
  // Only the paths are set here; neither file is touched until a call needs it, so an open error
  // appears in that call.
  current_user_->file_path = root_ / "registry-hkcu.sqlite3";
  local_machine_->file_path = root_ / "registry-hklm.sqlite3";
}

// Stands below HiveState because the unique_ptrs need the complete type to delete it.
Registry::~Registry() = default;

// HKCR would land on the HKCU state, so callers must first have refused it or split it into its
// two places.
Registry::HiveState& Registry::state(Hive hive) { return hive == Hive::LocalMachine ? *local_machine_ : *current_user_; }

// Windows opens the key before it checks the rights, so a write to a key that is not there answers 2
// even where writing is not allowed.
RegResult<void> Registry::writable_existing(Hive hive, const std::vector<std::string>& parts) {
  auto ok = check_writable(hive);
  // Only HKLM without elevation goes on to look for the key; HKCU has passed, and HKCR stays
  // refused whether the key exists or not.
  if (ok || hive != Hive::LocalMachine) return ok;
  auto here = state(hive).read([&](const Connection& file, const Hooks&) -> RegResult<bool> {
    auto id = resolve(file, parts);
    if (!id) return std::unexpected(id.error());
    return id->has_value();
  });
  if (!here) return std::unexpected(here.error());
  if (!*here) return std::unexpected(not_found());
  return ok;
}

// Makes every missing key along the path in one transaction, so a failure partway leaves none of
// them. It checks the rights without looking for the key first, since a missing key is the normal
// case here.
RegResult<Disposition> Registry::create_key(Hive hive, std::string_view path) {
  if (auto ok = check_writable(hive); !ok) return std::unexpected(ok.error());
  auto parts = split_path(path);
  std::string key = folded_path(parts);
  return state(hive).write([&](const Connection& file, const Hooks& hooks) -> RegResult<Disposition> {
    if (hooks.denied(key, Access::Write)) return std::unexpected(denied());
    std::int64_t id = kRootId;
    std::optional<std::int64_t> counter;
    for (const auto& part : parts) {
      auto next = child_id(file, id, part);
      if (!next) return std::unexpected(next.error());
      if (*next) {
        id = **next;
        continue;
      }
      // Asked only when a level is missing, and always with the full path: a hook on A\B stops the
      // making of A for A\B, but opening an existing A\B never meets it.
      if (auto code = hooks.failing(key, std::nullopt)) return std::unexpected(RegError{*code, {}});
      // All levels made by one call share one counter step, and a call that finds the whole path
      // takes none, so opening a key wakes no watch on it.
      if (!counter) {
        auto c = next_counter(file);
        if (!c) return std::unexpected(c.error());
        counter = *c;
      }
      // The parent is marked, as its list of subkeys changes. Making A\B with counter 8 marks the
      // root with 8, adds A with 8, marks A again and adds B with 8.
      if (auto t = touch(file, id, *counter); !t) return std::unexpected(t.error());
      auto created = query_int(file,
                               "INSERT INTO keys (parent, name, fold, seq, tree_seq) VALUES (?1, ?2, ?3, ?4, ?4) "
                               "RETURNING id",
                               id, std::string_view(part), std::string_view(fold(part)), *counter);
      if (!created) return std::unexpected(created.error());
      if (!*created) return std::unexpected(RegError{kErrorRegistryIoFailed, "the key was not made"});
      id = **created;
    }
    // A counter was taken only if some level was missing, so it also tells whether anything was
    // made. An empty path gives Opened, for the root.
    return counter ? Disposition::Created : Disposition::Opened;
  });
}

RegResult<void> Registry::open_key(Hive hive, std::string_view path, Access access) {
  if (static_cast<unsigned>(access) & static_cast<unsigned>(Access::Write)) {
    if (auto ok = writable_existing(hive, split_path(path)); !ok) return ok;
  }
  // An HKCR key exists if either hive has it, but an error or a deny in one place refuses the
  // whole call.
  bool found = false;
  for (const auto& place : places(hive, path)) {
    std::string key = folded_path(place.parts);
    auto here = state(place.hive).read([&](const Connection& file, const Hooks& hooks) -> RegResult<bool> {
      // Comes before the lookup, so a denied path answers access denied even when the key is
      // missing.
      if (hooks.denied(key, access)) return std::unexpected(denied());
      auto id = resolve(file, place.parts);
      if (!id) return std::unexpected(id.error());
      return id->has_value();
    });
    if (!here) return std::unexpected(here.error());
    found = found || *here;
  }
  if (!found) return std::unexpected(not_found());
  return {};
}

// The common frame of delete_key and delete_tree: it finds the key, lets remove check the hooks
// and delete the rows, then marks the parent. All of it is one transaction, so a refusal by remove
// leaves the hive as it was.
template <class Remove>
RegResult<void> Registry::delete_existing(Hive hive, std::string_view path, Remove remove) {
  auto parts = split_path(path);
  if (parts.empty()) return std::unexpected(RegError{kErrorInvalidParameter, "a hive's root cannot be deleted"});
  if (auto ok = writable_existing(hive, parts); !ok) return ok;
  std::string key = folded_path(parts);
  return state(hive).write([&](const Connection& file, const Hooks& hooks) -> RegResult<void> {
    auto id = resolve(file, parts);
    if (!id) return std::unexpected(id.error());
    if (!*id) return std::unexpected(not_found());
    // Read before remove runs, because the row that holds the parent is gone afterwards.
    auto parent = query_int(file, "SELECT parent FROM keys WHERE id = ?1", **id);
    if (!parent) return std::unexpected(parent.error());
    if (auto done = remove(file, hooks, key, **id); !done) return done;
    return touch_now(file, parent->value_or(kRootId));
  });
}

RegResult<void> Registry::delete_key(Hive hive, std::string_view path) {
  return delete_existing(hive, path, [](const Connection& file, const Hooks& hooks, const std::string& key,
                                        std::int64_t id) -> RegResult<void> {
    if (hooks.denied(key, Access::Write)) return std::unexpected(denied());
    auto child = query_int(file, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1", id);
    if (!child) return std::unexpected(child.error());
    if (*child) return std::unexpected(RegError{kErrorAccessDenied, "the key has subkeys"});
    if (auto code = hooks.failing(key, std::nullopt)) return std::unexpected(RegError{*code, {}});
    // No foreign key clears the values. Left behind, they could turn up under a later key, since
    // SQLite may give the id of the deleted row out again.
    if (auto done = exec_sql(file, "DELETE FROM vals WHERE key = ?1", id); !done) return done;
    return exec_sql(file, "DELETE FROM keys WHERE id = ?1", id);
  });
}

RegResult<void> Registry::delete_tree(Hive hive, std::string_view path) {
  return delete_existing(hive, path, [](const Connection& file, const Hooks& hooks, const std::string& key,
                                        std::int64_t id) -> RegResult<void> {
    // Both hook checks cover the whole tree before the first row goes.
    if (hooks.tree_denied(key)) return std::unexpected(denied());
    if (auto code = hooks.failing_in_tree(key)) return std::unexpected(RegError{*code, {}});
    constexpr const char* kTree =
        "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) ";
    // Values go first: the tree is found through the parent links of the keys, and once those rows
    // are deleted only the top id could still be reached.
    if (auto done = exec_sql(file, std::string(kTree) + "DELETE FROM vals WHERE key IN (SELECT id FROM t)", id); !done)
      return done;
    return exec_sql(file, std::string(kTree) + "DELETE FROM keys WHERE id IN (SELECT id FROM t)", id);
  });
}

// Reads the key in each of its places and joins the rows, one read transaction per place. For HKCR
// a row of HKLM is hidden when HKCU has the same folded name: Open in HKCU hides open in HKLM.
template <class Row, class List>
RegResult<std::vector<Row>> Registry::merged_rows(Hive hive, std::string_view path, List list) {
  std::vector<Row> merged;
  bool found = false;
  for (const auto& place : places(hive, path)) {
    std::string key = folded_path(place.parts);
    auto rows = state(place.hive).read([&](const Connection& file, const Hooks& hooks) -> RegResult<std::optional<std::vector<Row>>> {
      if (hooks.denied(key, Access::Read)) return std::unexpected(denied());
      auto id = resolve(file, place.parts);
      if (!id) return std::unexpected(id.error());
      // An empty optional means that this place lacks the key, which is an error only if no place
      // has it; an empty list means a key without rows.
      if (!*id) return std::optional<std::vector<Row>>();
      auto listed = list(file, **id);
      if (!listed) return std::unexpected(listed.error());
      return std::optional<std::vector<Row>>(std::move(*listed));
    });
    if (!rows) return std::unexpected(rows.error());
    if (!*rows) continue;
    found = true;
    for (auto& row : **rows) {
      bool hidden = std::any_of(merged.begin(), merged.end(), [&](const Row& m) { return m.fold == row.fold; });
      if (!hidden) merged.push_back(std::move(row));
    }
  }
  if (!found) return std::unexpected(not_found());
  return merged;
}

RegResult<std::vector<std::string>> Registry::subkey_names(Hive hive, std::string_view path) {
  auto merged = merged_rows<SubkeyRow>(hive, path, list_subkeys);
  if (!merged) return std::unexpected(merged.error());
  // Each hive's rows come sorted, but joined they are not: B, D from HKCU and A, C from HKLM
  // arrive as B, D, A, C.
  std::stable_sort(merged->begin(), merged->end(), [](const SubkeyRow& a, const SubkeyRow& b) { return a.fold < b.fold; });
  std::vector<std::string> names;
  for (auto& row : *merged) names.push_back(std::move(row.name));
  return names;
}

RegResult<void> Registry::set_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value) {
  auto parts = split_path(path);
  if (auto ok = writable_existing(hive, parts); !ok) return ok;
  std::string key = folded_path(parts);
  return state(hive).write([&](const Connection& file, const Hooks& hooks) -> RegResult<void> {
    auto id = resolve(file, parts);
    if (!id) return std::unexpected(id.error());
    // The missing key is answered before the deny hook, the same order as in writable_existing.
    if (!*id) return std::unexpected(not_found());
    if (hooks.denied(key, Access::Write)) return std::unexpected(denied());
    if (auto code = hooks.failing(key, name)) return std::unexpected(RegError{*code, {}});
    // A value written again keeps its place in the enumeration and its first spelling.
    auto done = exec_sql(file,
                         "INSERT INTO vals (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                         **id, name, std::string_view(fold(name)), static_cast<std::int64_t>(value.type),
                         std::span<const std::uint8_t>(value.data));
    if (!done) return done;
    // The mark moves even when the same type and data are written again, so a watch reports that
    // as a change.
    return touch_now(file, **id);
  });
}

// The two optionals keep two cases apart: the outer one is empty when the place has no such key,
// the inner one when the key has no such value. In both the search goes on, so a key in HKCU
// without the value does not hide the value in HKLM.
RegResult<RegValue> Registry::get_value(Hive hive, std::string_view path, std::string_view name) {
  bool key_found = false;
  for (const auto& place : places(hive, path)) {
    std::string key = folded_path(place.parts);
    auto found = state(place.hive).read([&](const Connection& file, const Hooks& hooks) -> RegResult<std::optional<std::optional<RegValue>>> {
      if (hooks.denied(key, Access::Read)) return std::unexpected(denied());
      auto id = resolve(file, place.parts);
      if (!id) return std::unexpected(id.error());
      if (!*id) return std::optional<std::optional<RegValue>>();
      auto value = find_value(file, **id, name);
      if (!value) return std::unexpected(value.error());
      return std::optional<std::optional<RegValue>>(std::move(*value));
    });
    if (!found) return std::unexpected(found.error());
    if (!*found) continue;
    key_found = true;
    if (**found) return std::move(***found);
  }
  // Both cases carry the same code; only the detail tells them apart.
  return std::unexpected(RegError{kErrorFileNotFound, key_found ? "no such value" : "no such key"});
}

// Takes Sz and ExpandSz; variables such as %PATH% in an ExpandSz come back as written.
RegResult<std::string> Registry::get_text(Hive hive, std::string_view path, std::string_view name) {
  auto value = get_value(hive, path, name);
  if (!value) return std::unexpected(value.error());
  auto text = value->text();
  if (!text) return std::unexpected(RegError{kErrorUnsupportedType, {}});
  return std::move(*text);
}

RegResult<std::uint32_t> Registry::get_dword(Hive hive, std::string_view path, std::string_view name) {
  auto value = get_value(hive, path, name);
  if (!value) return std::unexpected(value.error());
  auto number = value->number();
  if (!number) return std::unexpected(RegError{kErrorUnsupportedType, {}});
  return *number;
}

RegResult<Registry::RawValue> Registry::get_value_into(Hive hive, std::string_view path, std::string_view name,
                                                       std::span<std::uint8_t> buffer, std::size_t* needed) {
  auto value = get_value(hive, path, name);
  if (!value) return std::unexpected(value.error());
  // Set before the size is checked, so a caller whose buffer is too small learns the size for a
  // second try. The buffer is not written in that case, and needed keeps its old content if the
  // value could not be read.
  if (needed) *needed = value->data.size();
  if (value->data.size() > buffer.size()) return std::unexpected(RegError{kErrorMoreData, {}});
  std::copy(value->data.begin(), value->data.end(), buffer.begin());
  return RawValue{value->type, value->data.size()};
}

RegResult<void> Registry::delete_value(Hive hive, std::string_view path, std::string_view name) {
  auto parts = split_path(path);
  if (auto ok = writable_existing(hive, parts); !ok) return ok;
  std::string key = folded_path(parts);
  return state(hive).write([&](const Connection& file, const Hooks& hooks) -> RegResult<void> {
    auto id = resolve(file, parts);
    if (!id) return std::unexpected(id.error());
    if (!*id) return std::unexpected(RegError{kErrorFileNotFound, "no such key"});
    if (hooks.denied(key, Access::Write)) return std::unexpected(denied());
    auto gone = query_int(file, "DELETE FROM vals WHERE key = ?1 AND fold = ?2 RETURNING id", **id,
                          std::string_view(fold(name)));
    if (!gone) return std::unexpected(gone.error());
    if (!*gone) return std::unexpected(RegError{kErrorFileNotFound, "no such value"});
    // Stands after the DELETE so that a missing value answers "no such value" first. The error
    // return skips the commit, and the value stays.
    if (auto code = hooks.failing(key, name)) return std::unexpected(RegError{*code, {}});
    return touch_now(file, **id);
  });
}

// For HKCR the values of HKCU come first, in the order they were made, then those of HKLM that are
// not hidden.
RegResult<std::vector<NamedValue>> Registry::values(Hive hive, std::string_view path) {
  auto merged = merged_rows<ValueRow>(hive, path, list_values);
  if (!merged) return std::unexpected(merged.error());
  std::vector<NamedValue> out;
  for (auto& row : *merged) out.push_back(std::move(row.value));
  return out;
}

RegResult<std::vector<std::string>> Registry::value_names(Hive hive, std::string_view path) {
  auto all = values(hive, path);
  if (!all) return std::unexpected(all.error());
  std::vector<std::string> names;
  for (auto& v : *all) names.push_back(std::move(v.name));
  return names;
}

// Reads the present mark of each place in the order given; wait compares the two lists by index,
// so no place may be left out.
RegResult<std::vector<KeyWatch::Mark>> Registry::marks_now(const std::vector<KeyWatch::Mark>& armed, bool subtree) {
  std::vector<KeyWatch::Mark> now;
  for (const auto& mark : armed) {
    auto parts = split_path(mark.path);
    auto fresh = state(mark.hive).read([&](const Connection& file, const Hooks& hooks) -> RegResult<KeyWatch::Mark> {
      if (hooks.denied(folded_path(parts), Access::Read)) return std::unexpected(denied());
      // A missing key keeps id 0 and mark 0, which lets a watch see a key appear or go away as a
      // difference.
      KeyWatch::Mark m{mark.hive, mark.path, 0, 0};
      auto id = resolve(file, parts);
      if (!id) return std::unexpected(id.error());
      if (!*id) return m;
      m.key_id = **id;
      // tree_seq also moves for changes further down; seq moves only for the key's own values and
      // direct subkeys.
      auto seq = query_int(file, subtree ? "SELECT tree_seq FROM keys WHERE id = ?1" : "SELECT seq FROM keys WHERE id = ?1",
                           **id);
      if (!seq) return std::unexpected(seq.error());
      m.seq = seq->value_or(0);
      return m;
    });
    if (!fresh) return std::unexpected(fresh.error());
    now.push_back(std::move(*fresh));
  }
  return now;
}

// A connection's data_version moves with every commit of another connection, other processes' too;
// this process's own commits are counted by write_generation.
RegResult<std::vector<std::int64_t>> Registry::data_versions(const std::vector<KeyWatch::Mark>& marks) {
  std::vector<std::int64_t> versions;
  for (const auto& mark : marks) {
    auto version = state(mark.hive).data_version();
    if (!version) return std::unexpected(version.error());
    versions.push_back(*version);
  }
  return versions;
}

// The count of own writes covers all hives, so a revision may differ though this hive is
// unchanged. An equal revision is the useful answer: nothing was committed in between.
RegResult<HiveRevision> Registry::revision(Hive hive) {
  HiveRevision revision{.own = write_generation(), .files = {}};
  const std::vector<Hive> files =
      hive == Hive::ClassesRoot ? std::vector{Hive::CurrentUser, Hive::LocalMachine} : std::vector{hive};
  for (const Hive file_hive : files) {
    auto version = state(file_hive).data_version();
    if (!version) return std::unexpected(version.error());
    revision.files.push_back(*version);
  }
  return revision;
}

RegResult<KeyWatch> Registry::watch_key(Hive hive, std::string_view path, bool subtree) {
  std::vector<KeyWatch::Mark> armed;
  for (const auto& place : places(hive, path)) {
    std::string joined;
    for (const auto& part : place.parts) joined += (joined.empty() ? "" : "\\") + part;
    armed.push_back({place.hive, joined, 0, 0});
  }
  auto marks = marks_now(armed, subtree);
  if (!marks) return std::unexpected(marks.error());
  // One existing place is enough for HKCR. The other keeps id 0, so the key being made there later
  // counts as a change.
  bool any = std::any_of(marks->begin(), marks->end(), [](const KeyWatch::Mark& m) { return m.key_id != 0; });
  if (!any) return std::unexpected(not_found());
  return KeyWatch(*this, subtree, std::move(*marks));
}

// The watch is armed anew on each call, so changes between two calls go unseen. A caller that must
// not miss any keeps a KeyWatch and waits on it again.
RegResult<WaitResult> Registry::notify_change(Hive hive, std::string_view path, bool subtree,
                                              std::chrono::milliseconds timeout) {
  auto watch = watch_key(hive, path, subtree);
  if (!watch) return std::unexpected(watch.error());
  return watch->wait(timeout);
}

RegResult<WaitResult> KeyWatch::wait(std::chrono::milliseconds timeout) {
  // Other processes write the same file, so the hive's marks are also polled: often at first, then
  // backing off while nothing changes, since a watch may wait for the life of the process.
  constexpr std::chrono::steady_clock::duration kFirstPoll = std::chrono::milliseconds(10);
  constexpr std::chrono::steady_clock::duration kLongestPoll = std::chrono::milliseconds(500);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = kFirstPoll;
  while (true) {
    // Taken before anything is read from the files, so a write of this process during the check
    // ends the sleep below at once.
    const std::uint64_t seen = write_generation();
    auto versions = registry_->data_versions(marks_);
    if (!versions) return std::unexpected(versions.error());
    Writes writes{seen, std::move(*versions)};
    // Read before the marks, so a write landing between the two is seen again at the next poll.
    if (writes != polled_) {
      auto now = registry_->marks_now(marks_, subtree_);
      if (!now) return std::unexpected(now.error());
      // Stored only after the marks were read, so the same writes are looked at again if that
      // reading failed.
      polled_ = std::move(writes);
      bool changed = false;
      // Both parts are needed: a key deleted and made again may get its old row id, but its mark
      // then holds a later counter.
      for (std::size_t i = 0; i < marks_.size(); ++i)
        changed = changed || (*now)[i].key_id != marks_[i].key_id || (*now)[i].seq != marks_[i].seq;
      if (changed) {
        // The next wait starts from these marks, so a change is reported once, and several writes
        // before a wait come out as one Changed.
        marks_ = std::move(*now);
        return WaitResult::Changed;
      }
    }
    auto left = deadline - std::chrono::steady_clock::now();
    // The deadline is tested after the marks, so a timeout of zero still makes one full check.
    if (left <= std::chrono::steady_clock::duration::zero()) return WaitResult::TimedOut;
    wait_for_write(seen, std::min(pause, left));
    // The longest sleeps run 10, 20, 40, 80, 160, 320 and then 500 ms; being woken by an unrelated
    // write lengthens the next one too.
    pause = std::min(pause * 2, kLongestPoll);
  }
}

// Skips the rights check, so a hook can be set on HKLM without elevation. The hook is stored in
// the hive's file and therefore holds for other processes too. For HKCR each hive gets its own row
// in its own transaction; if the second fails, the first remains.
RegResult<void> Registry::deny_key(Hive hive, std::string_view path, Access access) {
  for (const auto& place : places(hive, path)) {
    std::string key = folded_path(place.parts);
    auto done = state(place.hive).write([&](const Connection& file, const Hooks&) -> RegResult<void> {
      return exec_sql(file, "INSERT INTO hooks (kind, path, access) VALUES ('deny', ?1, ?2)", std::string_view(key),
                      static_cast<std::int64_t>(access));
    });
    if (!done) return done;
  }
  return {};
}

RegResult<void> Registry::fail_writes(Hive hive, std::string_view path, std::optional<std::string_view> value_name,
                                      std::uint32_t code) {
  for (const auto& place : places(hive, path)) {
    std::string key = folded_path(place.parts);
    auto done = state(place.hive).write([&](const Connection& file, const Hooks&) -> RegResult<void> {
      // Without a value name the column stays NULL, which makes the hook match every write to the
      // key. An empty name is stored as such and matches only the value of that name.
      if (value_name)
        return exec_sql(file, "INSERT INTO hooks (kind, path, name, code) VALUES ('fail', ?1, ?2, ?3)",
                        std::string_view(key), std::string_view(fold(*value_name)), static_cast<std::int64_t>(code));
      return exec_sql(file, "INSERT INTO hooks (kind, path, code) VALUES ('fail', ?1, ?2)", std::string_view(key),
                      static_cast<std::int64_t>(code));
    });
    if (!done) return done;
  }
  return {};
}

RegResult<void> Registry::clear_test_hooks() {
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    auto done = state(hive).write(
        [&](const Connection& file, const Hooks&) -> RegResult<void> { return exec_sql(file, "DELETE FROM hooks"); });
    if (!done) return done;
  }
  return {};
}

Registry& registry() {
  // Never destroyed: detached threads (the theme watcher) may still read the registry while the
  // process runs its exit handlers.
  static auto& mutex = *new std::mutex;
  static auto& by_root = *new std::map<std::filesystem::path, std::unique_ptr<Registry>>;
  // Asked on each call, so a changed root gives another Registry, while those of earlier roots
  // stay open in the map.
  std::filesystem::path root = platform_root();
  std::lock_guard lock(mutex);
  // The map holds pointers, so a reference handed out earlier stays valid when other roots are
  // added.
  auto& slot = by_root[root];
  if (!slot) slot = std::make_unique<Registry>(root);
  return *slot;
}

}  // namespace tavlin::platform
