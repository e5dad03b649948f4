// The sync routes of the fake service, with a small web of rooms, folders and files behind them:
// the change feed with its cursor, rooms, folders, placing, one-request uploads, uploads in parts
// with their status and completion, content downloads, withdraw, rename and move. Everything that
// arrives is kept in memory, so a test can check byte for byte what reached the web, and any route
// can be given scripted faults that answer in its place and change nothing.
//
//   FakeService fake;
//   FakeSyncWeb web(fake);                        // one room, "My files"
//   const auto work = web.add_room("Work");
//   const auto id = web.add_file(work, "a.txt", "hello");
//   web.fault("PUT", "/uploads/*/parts/2", FakeReply::text(200, "xx").cut_after(0), 3);
//   ... run the client against fake.base_url() ...
//   auto file = web.file_at({"Work"}, "a.txt");   // title, folder, versions and their bytes
//   auto upload = web.uploads().front();          // declared figures, parts and every PUT seen
//
// Paths of faults are matched after the sync prefix, segment by segment: "*" stands for one
// segment, a final "**" for the rest. Ids are "room-N", "folder-N", "file-N" and "upload-N"; a
// room id also serves as a folder id (the top folder of the room).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_service/fake_service.h"

namespace tavlin::testing {

inline constexpr std::string_view kFakeSyncPrefix = "/api/orvik-files/phone";

struct FakeRoom {
  std::string room_id;
  std::string label;
};

struct FakeFolder {
  std::string folder_id;
  std::string label;
  // A room id or a folder id.
  std::string parent_id;
};

struct FakeWebFile {
  std::string entity_id;
  std::string folder_id;
  std::string title;
  std::string content_type;
  std::uint32_t version = 1;
  // The content of every version, by version number.
  std::map<std::uint32_t, std::string> contents;
  // The fingerprint of every version, lower-case hex.
  std::map<std::uint32_t, std::string> fingerprints;
  bool trashed = false;

  const std::string& content() const { return contents.at(version); }
  const std::string& sha256() const { return fingerprints.at(version); }
};

struct FakeUpload {
  std::string upload_id;
  std::string folder_id;
  std::string title;
  std::string content_type;
  // As declared at the start, hex without the "sha256:" mark.
  std::string sha256;
  std::uint64_t size = 0;
  std::uint64_t part_size = 0;
  std::uint64_t part_count = 0;
  // The bytes of each part received, by part number.
  std::map<std::uint64_t, std::string> parts;
  // Every part number stored, in arrival order, repeats included.
  std::vector<std::uint64_t> part_puts;
  // "open", then "complete".
  std::string status = "open";
  std::optional<std::string> entity_id;
};

class FakeSyncWeb {
 public:
  struct Options {
    // Start with the room "My files".
    bool default_room = true;
    // The part size named to new uploads.
    std::uint64_t part_size = 8'388'608;
    std::size_t feed_page_size = 100;
    // When set, requests without "Bearer " and this credential are answered 401.
    std::optional<std::string> credential;
    // Completion checks the parts against the declared fingerprint; a benchmark of the client
    // turns the check off so that only the client's own hashing is measured.
    bool check_fingerprints = true;
  };

  explicit FakeSyncWeb(FakeService& fake);
  FakeSyncWeb(FakeService& fake, Options options);

  // Seeding. Every change to a file is appended to the change feed.
  std::string add_room(std::string label);
  std::string add_folder(const std::string& parent_id, std::string label);
  std::string add_file(const std::string& folder_id, std::string title, std::string content);
  // A new version of the file; returns its number.
  std::uint32_t add_version(const std::string& entity_id, std::string content);
  void trash(const std::string& entity_id);
  // "/rooms/ensure" for this label answers the status with {"message": message}.
  void refuse_room(std::string label, int status, std::string message);
  void set_part_size(std::uint64_t part_size);
  void set_feed_page_size(std::size_t size);
  void require_credential(std::optional<std::string> credential);
  // Opens an upload in parts as the start route would, for callers that send parts themselves.
  FakeUpload open_upload(const std::string& folder_id, std::string title, std::uint64_t size, std::string sha256);

  // The next `count` requests of the method whose path matches the pattern, after `skip` of them
  // passed, get the reply and change nothing.
  void fault(std::string method, std::string pattern, FakeReply reply, int count = 1, int skip = 0);
  // The same, but the request is carried out first: a reply lost after the web did the work.
  void fault_after_handling(std::string method, std::string pattern, FakeReply reply, int count = 1, int skip = 0);
  void clear_faults();

  std::vector<FakeRoom> rooms() const;
  std::vector<FakeFolder> folders() const;
  std::vector<FakeWebFile> files() const;
  std::optional<FakeWebFile> file(const std::string& entity_id) const;
  // The untrashed file of that title under the folder path (room label first).
  std::optional<FakeWebFile> file_at(const std::vector<std::string>& path, std::string_view title) const;
  // The folder (or room) id of a path whose first name is a room label.
  std::optional<std::string> folder_at(const std::vector<std::string>& path) const;
  // Labels from the room down to the folder.
  std::vector<std::string> path_of(const std::string& folder_id) const;
  std::vector<FakeUpload> uploads() const;
  std::optional<FakeUpload> upload(const std::string& upload_id) const;
  // The cursor at the end of the feed as it stands.
  std::string feed_end() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::testing
