/*
 * Feeds ChangeDecoder synthetic records at chosen times and compares the steps it returns, written
 * as short texts, with a table. Each case is a list of inputs, replayed in order on a decoder of
 * its own, and its steps are gathered into one list. Two further tests check the deadlines the
 * decoder announces and the parsing of raw bytes. No clock is read and nothing waits, so the
 * limits can be tested to the millisecond.
 */
#include "platform/files/inotify_decoder.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstring>

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ChangeDecoder::Clock;
namespace fs = std::filesystem;

// One input to the decoder at a time in milliseconds from the start.
struct Input {
  // Picks the decoder call to make: feed(), read_ended() or expire(). The last two use the time
  // alone.
  enum class What { Feed, ReadEnds, Expire } what;
  int at_ms;
  std::uint32_t mask = 0;
  std::string path;
  std::uint32_t cookie = 0;
  bool is_root = false;
};
Input rec(int at_ms, std::uint32_t mask, std::string path, std::uint32_t cookie = 0, bool is_root = false) {
  return {Input::What::Feed, at_ms, mask, std::move(path), cookie, is_root};
}
Input read_ends(int at_ms) { return {Input::What::ReadEnds, at_ms, 0, {}, 0, false}; }
Input expire(int at_ms) { return {Input::What::Expire, at_ms, 0, {}, 0, false}; }

// Steps written as short texts, so a case reads as a line of the table.
std::string text(const DecodedStep& step) {
  // A visitor with one overload for each alternative of DecodedStep; a new alternative without its
  // overload stops the build at std::visit.
  struct Show {
    std::string operator()(const WatchItem& item) const {
      if (!item) return std::string("error") + (item.error().rescan_all ? " rescan" : "") + ": " + item.error().text;
      // Indexed by the kind's numeric value, so the order has to follow WatchKind.
      static const char* kinds[] = {"access", "create", "modify", "remove", "other"};
      std::string out = kinds[static_cast<int>(item->kind)];
      if (item->rename) out += " rename";
      for (const auto& path : item->paths) {
        out += ' ';
        out += path.native();
      }
      return out;
    }
    static std::string words(std::string first, const std::string& second, const std::string& third = {}) {
      first += ' ';
      first += second;
      // An empty third word is left out along with its space, so steps with one path do not end in
      // a blank.
      if (!third.empty()) {
        first += ' ';
        first += third;
      }
      return first;
    }
    std::string operator()(const FolderAppeared& s) const { return words("appeared", s.path.native()); }
    std::string operator()(const FolderMoved& s) const { return words("moved", s.from.native(), s.to.native()); }
    std::string operator()(const FolderLeft& s) const { return words("left", s.path.native()); }
    std::string operator()(const WatchEnded& s) const { return words("ended", std::to_string(s.wd)); }
  };
  return std::visit(Show{}, step);
}

// The steps are those of the whole case in order. They do not say which input gave them, so a case
// proves that something stayed quiet by the absence of a line or by its place in the list.
struct Case {
  const char* name;
  std::vector<Input> inputs;
  std::vector<std::string> steps;
};

TEST(InotifyDecoderTest, RecordsBecomeTheWatchersSteps) {
  // The times play against a hold of 1000 ms and a pair window of 20 ms, and a deadline counts as
  // reached at its exact time. A file created at 0 is therefore silent at 999 and reported at
  // 1000. A first half fed at 0 survives expire(500), because no read has ended yet; the read
  // ending at 500 sets its deadline to 520, so 519 is quiet and 520 gives the removal. In the
  // split pair the second half comes at 19, one millisecond before the window closes.
  const std::vector<Case> cases = {
      {"a created file waits for its close",
       {rec(0, IN_CREATE, "/r/a"), rec(5, IN_CLOSE_WRITE, "/r/a"), rec(6, IN_CLOSE_WRITE, "/r/a")},
       {"create /r/a", "modify /r/a"}},
      {"a created file deleted before its close shows only the removal",
       {rec(0, IN_CREATE, "/r/a"), rec(5, IN_DELETE, "/r/a"), expire(2000)},
       {"remove /r/a"}},
      {"a created file never closed is reported after the hold",
       {rec(0, IN_CREATE, "/r/link"), expire(999), expire(1000)},
       {"create /r/link"}},
      {"a change of attributes releases a held creation",
       {rec(0, IN_CREATE, "/r/a"), rec(1, IN_ATTRIB, "/r/a"), expire(2000)},
       {"create /r/a"}},
      {"a folder's creation brings its tree", {rec(0, IN_CREATE | IN_ISDIR, "/r/d")}, {"create /r/d", "appeared /r/d"}},
      {"one cookie pairs the halves of a move",
       {rec(0, IN_MOVED_FROM, "/r/a", 7), rec(0, IN_MOVED_TO, "/r/b", 7), read_ends(0), expire(100)},
       {"modify rename /r/a /r/b"}},
      {"a folder's move carries its watches",
       {rec(0, IN_MOVED_FROM | IN_ISDIR, "/r/d", 7), rec(0, IN_MOVED_TO | IN_ISDIR, "/r/e", 7)},
       {"modify rename /r/d /r/e", "moved /r/d /r/e"}},
      {"a pair split across two reads inside the window",
       {rec(0, IN_MOVED_FROM, "/r/a", 7), read_ends(0), expire(19), rec(19, IN_MOVED_TO, "/r/b", 7), read_ends(19),
        expire(100)},
       {"modify rename /r/a /r/b"}},
      {"a first half with no pair after the window left the tree",
       {rec(0, IN_MOVED_FROM | IN_ISDIR, "/r/d", 7), expire(500), read_ends(500), expire(519), expire(520)},
       {"remove /r/d", "left /r/d"}},
      {"a late second half arrives from outside",
       {rec(0, IN_MOVED_FROM, "/r/a", 7), read_ends(0), expire(20), rec(21, IN_MOVED_TO, "/r/b", 7)},
       {"remove /r/a", "create /r/b"}},
      {"a file or folder moved in unpaired is created",
       {rec(0, IN_MOVED_TO, "/r/f", 9), rec(0, IN_MOVED_TO | IN_ISDIR, "/r/d", 10)},
       {"create /r/f", "create /r/d", "appeared /r/d"}},
      {"a held creation renamed is still held, under its new name",
       {rec(0, IN_CREATE, "/r/a.tmp"), rec(3, IN_MOVED_FROM, "/r/a.tmp", 4), rec(3, IN_MOVED_TO, "/r/a", 4),
        rec(8, IN_CLOSE_WRITE, "/r/a"), expire(5000)},
       {"create /r/a"}},
      {"deletions", {rec(0, IN_DELETE, "/r/a"), rec(0, IN_DELETE | IN_ISDIR, "/r/d")}, {"remove /r/a", "remove /r/d"}},
      {"a folder's own deletion shows through its parent, a root's by itself",
       {rec(0, IN_DELETE_SELF, "/r/d"), rec(0, IN_DELETE_SELF, "/r", 0, true)},
       {"remove /r"}},
      {"overflow asks for a rescan of every root",
       {rec(0, IN_Q_OVERFLOW, "")},
       {"error rescan: file changes were lost: the kernel's queue of change events overflowed; rescan every root"}},
      {"an unmount names the folder; its watch ends",
       {rec(0, IN_UNMOUNT, "/media/stick"), rec(0, IN_IGNORED, "/media/stick")},
       {"error: the folder /media/stick was unmounted", "ended 3"}},
      {"opening, reading and writing say nothing", {rec(0, IN_OPEN, "/r/a"), rec(0, IN_ACCESS, "/r/a"), rec(0, IN_MODIFY, "/r/a")}, {}},
  };
  for (const auto& c : cases) {
    // New for each case, so that holds and halves left over from one cannot leak into the next.
    ChangeDecoder decoder(1000ms, 20ms);
    // The clock's epoch serves as the start; the decoder just adds to times and compares them, so
    // no real time is needed.
    const Clock::time_point start{};
    std::vector<std::string> got;
    for (const auto& input : c.inputs) {
      const auto now = start + std::chrono::milliseconds(input.at_ms);
      std::vector<DecodedStep> steps;
      if (input.what == Input::What::Feed) {
        // The watch descriptor is 3 for each record, which is where "ended 3" in the table comes
        // from.
        steps = decoder.feed(Change{input.path, input.mask, input.cookie, 3, input.is_root}, now);
      } else if (input.what == Input::What::ReadEnds) {
        decoder.read_ended(now);
      } else {
        steps = decoder.expire(now);
      }
      for (const auto& step : steps) got.push_back(text(step));
    }
    EXPECT_EQ(got, c.steps) << c.name;
  }
}

TEST(InotifyDecoderTest, DeadlinesNameTheNextHoldOrPairToExpire) {
  ChangeDecoder decoder(1000ms, 20ms);
  const Clock::time_point start{};
  EXPECT_EQ(decoder.next_deadline(), std::nullopt);
  decoder.feed(Change{"/r/a", IN_CREATE, 0, 1, false}, start);
  // The held file is due at 0 + 1000 ms.
  EXPECT_EQ(decoder.next_deadline(), start + 1000ms);
  decoder.feed(Change{"/r/b", IN_MOVED_FROM, 5, 1, false}, start + 10ms);
  EXPECT_EQ(decoder.next_deadline(), start + 1000ms);  // the half waits for its read to end
  decoder.read_ended(start + 10ms);
  // The half is now due at 10 + 20 = 30 ms, ahead of the hold, so the earlier of the two is named.
  EXPECT_EQ(decoder.next_deadline(), start + 30ms);
}

// Builds one record as the kernel lays it out: the fixed header, then the name filled up with NULs
// to `padded` bytes, the length the header states. The name must not be longer than that, or
// resize() would cut it.
std::string raw(int wd, std::uint32_t mask, std::uint32_t cookie, std::string_view name, std::uint32_t padded) {
  inotify_event head{wd, mask, cookie, padded};
  std::string out(reinterpret_cast<const char*>(&head), sizeof head);
  std::string field(name);
  field.resize(padded, '\0');
  return out + field;
}

TEST(InotifyDecoderTest, ParsesRecordsAndDropsOneCutShort) {
  std::string bytes = raw(1, IN_CREATE, 0, "a.txt", 16) + raw(2, IN_DELETE_SELF, 0, "", 0) +
                      raw(1, IN_MOVED_TO, 42, "b", 16);
  // The header takes 16 bytes, so the records take 32, 16 and 32, 80 in all, and 77 are left. The
  // third starts at 48 with its header whole, but its stated end of 80 lies beyond the data, so it
  // is the name that is cut short.
  bytes.resize(bytes.size() - 3);
  auto records = parse_inotify_records(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].wd, 1);
  // The eleven NULs of padding must not become part of the name.
  EXPECT_EQ(records[0].name, "a.txt");
  EXPECT_EQ(records[0].mask, static_cast<std::uint32_t>(IN_CREATE));
  EXPECT_EQ(records[1].wd, 2);
  // A length of 0 stands for an event on the watched folder itself, and the parser has to go on
  // right behind the header.
  EXPECT_EQ(records[1].name, "");
}

}  // namespace
}  // namespace tavlin::platform
