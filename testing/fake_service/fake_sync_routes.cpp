/*
 * Plays a file sync web service in memory, with rooms, folders, versioned files and uploads in
 * parts. The constructor registers one handler for GET, POST and PUT below the prefix; it passes a
 * request to State::answer, which takes the lock, looks for a planted fault and otherwise lets
 * route pick the method that replies. The FakeSyncWeb methods are the test's side: they seed,
 * alter and read the same State under the same lock. File changes from both sides go into one
 * feed, which clients page through by cursor.
 */
#include "testing/fake_service/fake_sync_routes.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/encoding.h"
#include "base/sha256.h"

namespace tavlin::testing {
namespace {

using Json = nlohmann::json;


// The decoded segment at the index of the path after the prefix.
std::string segment(std::string_view rest, std::size_t index) {
  // Splitting comes before decoding, so an encoded slash stays inside its segment. The routes ask
  // for index 2 to get the id in /files/abc/content, which counts the empty piece before the
  // leading slash as index 0. An index past the end gives an empty string.
  const auto parts = path_segments(rest);
  return index < parts.size() ? percent_decode(parts[index]) : std::string();
}

FakeReply refusal(int status, std::string message) { return FakeReply::json(status, {{"message", std::move(message)}}); }

// The JSON library keeps unsigned and signed integers apart, so both are tried. 5 is accepted; -1,
// 5.0 and "5" give nullopt.
std::optional<std::uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// The order of the checks matters: indexing a const JSON object by a key it lacks is undefined, so
// contains must come before body[key].
std::optional<std::string> text_member(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
  return body[key].get<std::string>();
}

// "sha256:ab" gives "ab"; a text without the mark is refused. What follows the mark is not checked
// here.
std::optional<std::string> strip_sha_mark(const std::string& text) {
  constexpr std::string_view kMark = "sha256:";
  if (text.rfind(kMark, 0) != 0) return std::nullopt;
  return text.substr(kMark.size());
}

// A planted reply for requests that match method and pattern. The first skip matches pass by, then
// count matches receive the reply, and then take_fault drops the entry.
struct Fault {
  std::string method;
  std::string pattern;
  FakeReply reply;
  int count = 1;
  int skip = 0;
  // When set, the request is carried out first and its own reply thrown away, so the client sees
  // the fault although the state may have changed.
  bool after_handling = false;
};

// An upload as the fake keeps it: the parts are written in place into one buffer, so that the
// finished file takes the buffer over without a copy.
struct StoredUpload {
  // Holds the upload's figures with its parts left empty; view_of fills them in on a copy.
  FakeUpload view;
  std::string bytes;
  std::set<std::uint64_t> received;
  // The file version these bytes became. It is set on completion, when the buffer has moved into
  // the file and parts must be read from there.
  std::uint32_t version = 0;
};

struct RoomRefusalRule {
  std::string label;
  int status = 403;
  std::string message;
};

}  // namespace


// All data of the fake, shared by the HTTP handler and the FakeSyncWeb methods. Apart from answer,
// the methods here do not lock: the caller must already hold the mutex, which is not recursive, so
// calling answer with it held would deadlock.
struct FakeSyncWeb::State {
  mutable std::mutex mutex;
  Options options;
  std::vector<FakeRoom> rooms;
  std::vector<FakeFolder> folders;
  std::vector<FakeWebFile> files;
  std::vector<StoredUpload> uploads;
  std::vector<RoomRefusalRule> room_refusals;
  std::vector<Fault> faults;
  // Each entry is the change as the feed reports it; the cursor is the number of entries read.
  std::vector<Json> feed;
  // One counter serves every kind of id, so a room and then a folder become room-1 and folder-2,
  // and no number is used twice.
  int next_id = 1;

  std::string make_id(std::string_view kind) { return std::string(kind) + "-" + std::to_string(next_id++); }

  // The pointer leads into the vector and is good only until rooms grows. The same holds for
  // folder, file and upload with their own vectors.
  const FakeRoom* room(std::string_view id) const {
    for (const auto& r : rooms) {
      if (r.room_id == id) return &r;
    }
    return nullptr;
  }
  const FakeFolder* folder(std::string_view id) const {
    for (const auto& f : folders) {
      if (f.folder_id == id) return &f;
    }
    return nullptr;
  }
  // A room can hold files and folders directly, so wherever a folder id is expected a room id will
  // do.
  bool is_container(std::string_view id) const { return room(id) != nullptr || folder(id) != nullptr; }
  FakeWebFile* file(std::string_view id) {
    for (auto& f : files) {
      if (f.entity_id == id) return &f;
    }
    return nullptr;
  }
  StoredUpload* upload(std::string_view id) {
    for (auto& u : uploads) {
      if (u.view.upload_id == id) return &u;
    }
    return nullptr;
  }

  // The upload with a copy of each part it holds.
  FakeUpload view_of(const StoredUpload& stored) {
    // While the upload is open the parts are cut from its own buffer. Once it has made a file,
    // they are cut from the version it made, even if the file has newer versions by then.
    FakeUpload out = stored.view;
    const std::string* source = &stored.bytes;
    if (stored.view.entity_id) {
      const FakeWebFile* made = file(*stored.view.entity_id);
      if (made == nullptr) return out;
      source = &made->contents.at(stored.version);
    }
    for (std::uint64_t n : stored.received) {
      // Parts count from 1 and the last may be short. With size 25 and part size 10, part 3 starts
      // at 20 and holds min(10, 5) = 5 bytes.
      const std::uint64_t offset = out.part_size * (n - 1);
      out.parts[n] = source->substr(offset, std::min(out.part_size, out.size - offset));
    }
    return out;
  }

  // Climbs from the folder to its room, putting each label in front, so the result reads from the
  // room down. An unknown id gives an empty path, and an unknown parent gives the labels gathered
  // so far.
  std::vector<std::string> path_of(const std::string& id) const {
    std::vector<std::string> path;
    std::string at = id;
    // Bounds the climb, so that folders that are each other's parents could not keep it going for
    // ever.
    for (int guard = 0; guard < 1000; ++guard) {
      if (const auto* r = room(at)) {
        path.insert(path.begin(), r->label);
        return path;
      }
      const auto* f = folder(at);
      if (f == nullptr) return path;
      path.insert(path.begin(), f->label);
      at = f->parent_id;
    }
    return path;
  }

  // The reverse of path_of: the first label names a room and each further one a child of the place
  // reached so far. Among equal labels the earliest entry wins. An empty path or a missing step
  // gives nullopt.
  std::optional<std::string> folder_at(const std::vector<std::string>& path) const {
    if (path.empty()) return std::nullopt;
    std::optional<std::string> at;
    for (const auto& r : rooms) {
      if (r.label == path[0]) {
        at = r.room_id;
        break;
      }
    }
    for (std::size_t i = 1; at && i < path.size(); ++i) {
      std::optional<std::string> next;
      for (const auto& f : folders) {
        if (f.parent_id == *at && f.label == path[i]) {
          next = f.folder_id;
          break;
        }
      }
      at = next;
    }
    return at;
  }

  // Call this after altering the file: the entry is a snapshot of its state at this moment,
  // including the folder path. Later changes add entries and leave the earlier ones as they were.
  void record_change(const FakeWebFile& file) {
    feed.push_back(Json{{"entityId", file.entity_id},
                        {"title", file.title},
                        {"sha256", file.sha256()},
                        {"size", file.content().size()},
                        {"version", file.version},
                        {"trashed", file.trashed},
                        {"folders", Json::array({Json{{"folderId", file.folder_id}, {"path", path_of(file.folder_id)}}})}});
  }

  // A new file in the folder, or a new version of the untrashed file of that title there.
  FakeWebFile& store_file(const std::string& folder_id, const std::string& title, std::string content,
                          std::string content_type, std::optional<std::string> fingerprint = std::nullopt) {
    // Must run before content is moved away below. A fingerprint handed in is stored as given,
    // without hashing the content again.
    const std::string sha = fingerprint ? *fingerprint : sha256_hex(std::string_view(content));
    for (auto& f : files) {
      if (f.folder_id == folder_id && f.title == title && !f.trashed) {
        // The version is raised here, so the next line files the fingerprint under the same new
        // number. Older versions stay readable.
        f.contents[++f.version] = std::move(content);
        f.fingerprints[f.version] = sha;
        f.content_type = std::move(content_type);
        record_change(f);
        return f;
      }
    }
    FakeWebFile made;
    made.entity_id = make_id("file");
    made.folder_id = folder_id;
    made.title = title;
    made.content_type = std::move(content_type);
    made.contents[1] = std::move(content);
    made.fingerprints[1] = sha;
    files.push_back(std::move(made));
    record_change(files.back());
    // The reference is good only until files grows again.
    return files.back();
  }

  // Keeps the part size in force now, so that a later set_part_size does not shift the parts of an
  // upload already begun.
  FakeUpload& open_upload(const std::string& folder_id, std::string title, std::string content_type,
                          std::uint64_t size, std::string sha256) {
    StoredUpload stored;
    FakeUpload& upload = stored.view;
    upload.upload_id = make_id("upload");
    upload.folder_id = folder_id;
    upload.title = std::move(title);
    upload.content_type = std::move(content_type);
    upload.sha256 = std::move(sha256);
    upload.size = size;
    upload.part_size = options.part_size;
    // Rounds up: 25 bytes in parts of 10 make 2 + 1 = 3 parts. Size 0 makes no parts, so such an
    // upload can be completed at once. The division relies on the part size never being 0, which
    // the constructor and set_part_size enforce.
    upload.part_count = size / options.part_size + (size % options.part_size != 0 ? 1 : 0);
    uploads.push_back(std::move(stored));
    // The local reference above still points at the moved-from object, so the stored entry is
    // returned instead.
    return uploads.back().view;
  }

  static Json file_reply(const FakeWebFile& file) {
    return Json{{"file", {{"entityId", file.entity_id}, {"version", file.version}}}};
  }

  // Finds the first planted fault that is due, in the order they were planted. A fault that is
  // still skipping uses up one skip and the search goes on, so one request can count against
  // several faults. With skip 1 and count 2, the first match passes, the second and third get the
  // reply, and the fourth passes again.
  std::optional<Fault> take_fault(const FakeRequest& request, std::string_view rest) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->method != request.method || !path_pattern_matches(it->pattern, rest)) continue;
      if (it->skip > 0) {
        --it->skip;
        continue;
      }
      // Copied before the entry may be erased, since erasing invalidates the iterator.
      Fault taken = *it;
      if (--it->count <= 0) faults.erase(it);
      return taken;
    }
    return std::nullopt;
  }

  FakeReply answer(const FakeRequest& request) {
    // Held for the whole request, so requests are handled one at a time and a test never reads a
    // half-made change.
    std::lock_guard lock(mutex);
    // The handler is registered only below the prefix, so the path is long enough to cut. The view
    // points into the request's path and must not outlive it.
    const std::string_view rest = std::string_view(request.path).substr(kFakeSyncPrefix.size());
    // Faults come before the credential check in route, so a planted reply is given even to a
    // client that is not signed in.
    auto fault = take_fault(request, rest);
    if (!fault) return route(request, rest);
    if (fault->after_handling) (void)route(request, rest);
    return fault->reply;
  }

  // Maps method and path to the method that replies. The credential is compared as a whole header
  // value, and only when one is set. A path known under another method falls through to the same
  // 404 as an unknown one.
  FakeReply route(const FakeRequest& request, std::string_view rest) {
    if (options.credential && request.header("authorization") != "Bearer " + *options.credential)
      return refusal(401, "Sign in again.");
    const std::string& m = request.method;
    if (m == "GET" && path_pattern_matches("/sync/changes", rest)) return changes(request);
    if (m == "GET" && path_pattern_matches("/files/*/content", rest)) return content(segment(rest, 2), request);
    if (m == "GET" && path_pattern_matches("/rooms", rest)) return list_rooms();
    if (m == "POST" && path_pattern_matches("/rooms/ensure", rest)) return ensure_room(request.json());
    if (m == "POST" && path_pattern_matches("/folders", rest)) return make_folder(request.json());
    if (m == "POST" && path_pattern_matches("/folders/*/place", rest)) return place(segment(rest, 2), request.json());
    if (m == "POST" && path_pattern_matches("/folders/*/files", rest)) return upload_whole(segment(rest, 2), request.json());
    if (m == "POST" && path_pattern_matches("/folders/*/uploads", rest)) return start_upload(segment(rest, 2), request.json());
    if (m == "GET" && path_pattern_matches("/uploads/*", rest)) return upload_status(segment(rest, 2));
    if (m == "PUT" && path_pattern_matches("/uploads/*/parts/*", rest))
      return put_part(segment(rest, 2), segment(rest, 4), request.body);
    if (m == "POST" && path_pattern_matches("/uploads/*/complete", rest)) return complete(segment(rest, 2));
    if (m == "POST" && path_pattern_matches("/files/*/withdraw", rest)) return withdraw(segment(rest, 2));
    if (m == "POST" && path_pattern_matches("/files/*/rename", rest)) return rename(segment(rest, 2), request.json());
    if (m == "POST" && path_pattern_matches("/files/*/move", rest)) return move(segment(rest, 2), request.json());
    return refusal(404, "fake sync web: no route " + m + " " + request.path);
  }

  // The cursor is the number of entries already read, and none means the start. With 5 entries and
  // pages of 2, the first reply holds entries 0 and 1 with cursor "2", and cursor "4" then gives
  // the last entry with cursor "5" and hasMore false.
  FakeReply changes(const FakeRequest& request) {
    const std::string cursor = request.param("cursor").value_or("");
    std::size_t from = 0;
    if (!cursor.empty()) {
      try {
        std::size_t used = 0;
        from = std::stoul(cursor, &used);
        // The used count rejects text such as "5x", which stoul alone would read as 5. A cursor
        // equal to the feed's size is valid and gives an empty page.
        if (used != cursor.size() || from > feed.size()) return refusal(400, "That cursor is not known.");
      } catch (const std::exception&) {
        return refusal(400, "That cursor is not known.");
      }
    }
    const std::size_t to = std::min(feed.size(), from + options.feed_page_size);
    Json page = Json::array();
    for (std::size_t i = from; i < to; ++i) page.push_back(feed[i]);
    return FakeReply::json(200, {{"changes", page}, {"cursor", std::to_string(to)}, {"hasMore", to < feed.size()}});
  }

  FakeReply content(const std::string& entity_id, const FakeRequest& request) {
    // The lookup does not look at the trashed mark, so the content of a withdrawn file can still
    // be read.
    FakeWebFile* f = file(entity_id);
    if (f == nullptr) return refusal(404, "No such file.");
    // The newest version is served unless the request names one.
    std::uint32_t version = f->version;
    if (auto asked = request.param("version")) {
      try {
        version = static_cast<std::uint32_t>(std::stoul(*asked));
      } catch (const std::exception&) {
        return refusal(400, "That version is not a number.");
      }
    }
    const auto found = f->contents.find(version);
    if (found == f->contents.end()) return refusal(404, "No such version.");
    return FakeReply::text(200, found->second, "application/octet-stream");
  }

  FakeReply list_rooms() const {
    Json list = Json::array();
    for (const auto& r : rooms) list.push_back({{"roomId", r.room_id}, {"label", r.label}});
    return FakeReply::json(200, {{"rooms", list}});
  }

  FakeReply ensure_room(const Json& body) {
    auto label = text_member(body, "label");
    if (!label) return refusal(400, "A room needs a label.");
    // Checked before the existing rooms, so a refused label is refused even when that room is
    // already there.
    for (const auto& rule : room_refusals) {
      if (rule.label == *label) return refusal(rule.status, rule.message);
    }
    // Asking again for the same label returns the first room with it instead of making a second.
    for (const auto& r : rooms) {
      if (r.label == *label) return FakeReply::json(200, {{"room", {{"roomId", r.room_id}, {"label", r.label}}}});
    }
    rooms.push_back(FakeRoom{make_id("room"), *label});
    return FakeReply::json(200, {{"room", {{"roomId", rooms.back().room_id}, {"label", *label}}}});
  }

  FakeReply make_folder(const Json& body) {
    auto label = text_member(body, "label");
    auto parent = text_member(body, "parentId");
    if (!label || !parent) return refusal(400, "A folder needs a label and a parent.");
    if (!is_container(*parent)) return refusal(404, "No such parent folder.");
    // As with rooms, a repeated request gets the existing folder. The label need only be unique
    // within its parent.
    for (const auto& f : folders) {
      if (f.parent_id == *parent && f.label == *label)
        return FakeReply::json(200, {{"folder", {{"folderId", f.folder_id}, {"label", f.label}}}});
    }
    folders.push_back(FakeFolder{make_id("folder"), *label, *parent});
    return FakeReply::json(200, {{"folder", {{"folderId", folders.back().folder_id}, {"label", *label}}}});
  }

  // Puts content the web already holds into a folder without sending the bytes, finding it by
  // fingerprint and size among the current versions of untrashed files. The new entry takes the
  // source's title, so a file of that title in the target folder gains a version instead.
  FakeReply place(const std::string& folder_id, const Json& body) {
    if (!is_container(folder_id)) return refusal(404, "No such folder.");
    auto sha = text_member(body, "sha256");
    auto stripped = sha ? strip_sha_mark(*sha) : std::nullopt;
    auto size = body.is_object() && body.contains("size") ? non_negative(body["size"]) : std::nullopt;
    if (!stripped || !size) return refusal(400, "Placing needs a fingerprint and a size.");
    for (const auto& f : files) {
      if (f.trashed || f.content().size() != *size || f.sha256() != *stripped) continue;
      // A copy, because store_file may grow files and leave f dangling, or add a version to f
      // itself.
      const FakeWebFile source = f;
      return FakeReply::json(
          200, file_reply(store_file(folder_id, source.title, source.content(), source.content_type, source.sha256())));
    }
    return refusal(404, "That content is not on the web.");
  }

  FakeReply upload_whole(const std::string& folder_id, const Json& body) {
    if (!is_container(folder_id)) return refusal(404, "No such folder.");
    auto title = text_member(body, "title");
    auto content_type = text_member(body, "contentType");
    auto encoded = text_member(body, "bytesBase64");
    if (!title || !content_type || !encoded) return refusal(400, "An upload needs a title, a type and bytes.");
    auto bytes = base64_decode(*encoded);
    if (!bytes) return refusal(400, "The bytes are not base64.");
    std::string content(bytes->begin(), bytes->end());
    // No fingerprint is declared on this route, so store_file works it out from the decoded bytes.
    return FakeReply::json(200, file_reply(store_file(folder_id, *title, std::move(content), *content_type)));
  }

  // Declares an upload without any bytes. The reply tells the client how to cut the file: put_part
  // accepts only parts of exactly that size, except for a shorter last one.
  FakeReply start_upload(const std::string& folder_id, const Json& body) {
    if (!is_container(folder_id)) return refusal(404, "No such folder.");
    auto title = text_member(body, "title");
    auto content_type = text_member(body, "contentType");
    auto sha = text_member(body, "sha256");
    auto stripped = sha ? strip_sha_mark(*sha) : std::nullopt;
    auto size = body.is_object() && body.contains("size") ? non_negative(body["size"]) : std::nullopt;
    if (!title || !content_type || !stripped || !size) return refusal(400, "An upload needs its figures.");
    const FakeUpload& made = open_upload(folder_id, *title, *content_type, *size, *stripped);
    return FakeReply::json(200, {{"uploadId", made.upload_id}, {"partSize", made.part_size}, {"partCount", made.part_count}});
  }

  FakeReply upload_status(const std::string& upload_id) {
    StoredUpload* stored = upload(upload_id);
    if (stored == nullptr) return refusal(404, "No such upload.");
    const FakeUpload* u = &stored->view;
    Json received = Json::array();
    // The set is ordered, so the part numbers are listed in rising order whatever order they
    // arrived in.
    for (std::uint64_t n : stored->received) received.push_back(n);
    return FakeReply::json(200, {{"status", u->status},
                                 {"declaredSize", u->size},
                                 {"partSize", u->part_size},
                                 {"partCount", u->part_count},
                                 {"partsReceived", received}});
  }

  // Parts may come in any order and more than once. A repeat overwrites the same bytes and leaves
  // received as it was, but part_puts notes every accepted put, so a test can see what was sent
  // again.
  FakeReply put_part(const std::string& upload_id, const std::string& number, const std::string& body) {
    StoredUpload* stored = upload(upload_id);
    if (stored == nullptr) return refusal(404, "No such upload.");
    FakeUpload* u = &stored->view;
    if (u->status != "open") return refusal(409, "That upload is finished.");
    std::uint64_t n = 0;
    try {
      std::size_t used = 0;
      n = std::stoull(number, &used);
      // Trailing text such as "3x" becomes 0, as unreadable numbers do, and the range check below
      // refuses it.
      if (used != number.size()) n = 0;
    } catch (const std::exception&) {
      n = 0;
    }
    // Must come before the offset is worked out: with n at 0, or past the last part, the unsigned
    // subtractions below would wrap around.
    if (n < 1 || n > u->part_count) return refusal(400, "No such part.");
    const std::uint64_t offset = u->part_size * (n - 1);
    const std::uint64_t expected = std::min(u->part_size, u->size - offset);
    if (body.size() != expected) return refusal(400, "Part " + number + " must hold " + std::to_string(expected) + " bytes.");
    // The first part brings the buffer to its full size, so later parts can be copied straight to
    // their offsets.
    if (stored->bytes.size() != u->size) stored->bytes.resize(u->size);
    std::copy(body.begin(), body.end(), stored->bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    stored->received.insert(n);
    u->part_puts.push_back(n);
    return FakeReply::json(200, {{"received", n}});
  }

  FakeReply complete(const std::string& upload_id) {
    StoredUpload* stored = upload(upload_id);
    if (stored == nullptr) return refusal(404, "No such upload.");
    // Completing twice makes no second version. The repeated reply names the file's current
    // version, which may be newer than the one this upload made.
    if (stored->view.status == "complete") {
      if (FakeWebFile* f = file(stored->view.entity_id.value_or(""))) return FakeReply::json(200, file_reply(*f));
    }
    // The set holds distinct numbers from 1 to part_count, so equal counts mean that no part is
    // missing.
    if (stored->received.size() != stored->view.part_count) return refusal(409, "Parts are missing.");
    if (stored->bytes.size() != stored->view.size) stored->bytes.resize(stored->view.size);
    // On a mismatch the upload stays open with its parts, so they can be put again before another
    // attempt.
    if (options.check_fingerprints && sha256_hex(std::string_view(stored->bytes)) != stored->view.sha256)
      return refusal(422, "The parts do not match the fingerprint.");
    const FakeUpload figures = stored->view;
    FakeWebFile& made =
        store_file(figures.folder_id, figures.title, std::move(stored->bytes), figures.content_type, figures.sha256);
    // A moved-from string has an unspecified value, so it is emptied explicitly. From here on
    // view_of reads the parts from the file.
    stored->bytes.clear();
    stored->view.status = "complete";
    stored->view.entity_id = made.entity_id;
    stored->version = made.version;
    return FakeReply::json(200, file_reply(made));
  }

  // The file keeps its versions and its place in the list. Because store_file passes over trashed
  // files, a later upload of the same title there makes a new file with its own id.
  FakeReply withdraw(const std::string& entity_id) {
    FakeWebFile* f = file(entity_id);
    if (f == nullptr) return refusal(404, "No such file.");
    f->trashed = true;
    record_change(*f);
    return FakeReply::json(200, Json::object());
  }

  FakeReply rename(const std::string& entity_id, const Json& body) {
    FakeWebFile* f = file(entity_id);
    if (f == nullptr) return refusal(404, "No such file.");
    auto title = text_member(body, "title");
    if (!title) return refusal(400, "A rename needs a title.");
    // A new title makes no new version; the feed entry repeats the current number and fingerprint.
    f->title = *title;
    record_change(*f);
    return FakeReply::json(200, Json::object());
  }

  FakeReply move(const std::string& entity_id, const Json& body) {
    FakeWebFile* f = file(entity_id);
    if (f == nullptr) return refusal(404, "No such file.");
    auto from = text_member(body, "fromFolderId");
    auto to = text_member(body, "toFolderId");
    if (!from || !to) return refusal(400, "A move needs both folders.");
    // The client must name the folder the file is in now, so a move based on an outdated view is
    // refused and changes nothing.
    if (*from != f->folder_id) return refusal(409, "The file is not in that folder.");
    if (!is_container(*to)) return refusal(404, "No such folder.");
    f->folder_id = *to;
    record_change(*f);
    return FakeReply::json(200, Json::object());
  }
};

FakeSyncWeb::FakeSyncWeb(FakeService& fake) : FakeSyncWeb(fake, Options{}) {}

FakeSyncWeb::FakeSyncWeb(FakeService& fake, Options options) : state_(std::make_shared<State>()) {
  // Part counts are worked out by dividing by this size.
  if (options.part_size == 0) throw std::invalid_argument("fake sync web: the part size must not be 0");
  state_->options = std::move(options);
  // No lock is needed yet, as no handler has been registered that could reach the state. The
  // default room receives the first id, room-1.
  if (state_->options.default_room) state_->rooms.push_back(FakeRoom{state_->make_id("room"), "My files"});
  // The handler holds its own share of the state, so requests can still be answered after the
  // FakeSyncWeb object is gone.
  const FakeHandler handler = [state = state_](const FakeRequest& request) { return state->answer(request); };
  const std::string prefix(kFakeSyncPrefix);
  for (const char* method : {"GET", "POST", "PUT"}) fake.on(method, prefix + "/**", handler);
}

// Unlike ensure_room, this consults no refusals and does not look for an existing label, so two
// rooms may share one.
std::string FakeSyncWeb::add_room(std::string label) {
  std::lock_guard lock(state_->mutex);
  state_->rooms.push_back(FakeRoom{state_->make_id("room"), std::move(label)});
  return state_->rooms.back().room_id;
}

std::string FakeSyncWeb::add_folder(const std::string& parent_id, std::string label) {
  std::lock_guard lock(state_->mutex);
  if (!state_->is_container(parent_id)) throw std::invalid_argument("fake sync web: no folder " + parent_id);
  state_->folders.push_back(FakeFolder{state_->make_id("folder"), std::move(label), parent_id});
  return state_->folders.back().folder_id;
}

// Makes a new file even if the folder already has one of that title, where an upload would add a
// version. That lets a test set up duplicates.
std::string FakeSyncWeb::add_file(const std::string& folder_id, std::string title, std::string content) {
  std::lock_guard lock(state_->mutex);
  if (!state_->is_container(folder_id)) throw std::invalid_argument("fake sync web: no folder " + folder_id);
  FakeWebFile made;
  made.entity_id = state_->make_id("file");
  made.folder_id = folder_id;
  made.title = std::move(title);
  made.content_type = "application/octet-stream";
  // Hashed before the content is moved on the next line.
  made.fingerprints[1] = sha256_hex(std::string_view(content));
  made.contents[1] = std::move(content);
  state_->files.push_back(std::move(made));
  state_->record_change(state_->files.back());
  return state_->files.back().entity_id;
}

std::uint32_t FakeSyncWeb::add_version(const std::string& entity_id, std::string content) {
  std::lock_guard lock(state_->mutex);
  FakeWebFile* f = state_->file(entity_id);
  if (f == nullptr) throw std::invalid_argument("fake sync web: no file " + entity_id);
  // Both maps must get the same key: at version 1 the fingerprint goes under 2, and the next line
  // raises the version to 2 before storing the content.
  f->fingerprints[f->version + 1] = sha256_hex(std::string_view(content));
  f->contents[++f->version] = std::move(content);
  state_->record_change(*f);
  return f->version;
}

// Has the same effect as the withdraw route, except that an unknown id throws instead of giving a
// 404.
void FakeSyncWeb::trash(const std::string& entity_id) {
  std::lock_guard lock(state_->mutex);
  FakeWebFile* f = state_->file(entity_id);
  if (f == nullptr) throw std::invalid_argument("fake sync web: no file " + entity_id);
  f->trashed = true;
  state_->record_change(*f);
}

// The first rule for a label wins, so refusing the same label again does not change its status or
// message.
void FakeSyncWeb::refuse_room(std::string label, int status, std::string message) {
  std::lock_guard lock(state_->mutex);
  state_->room_refusals.push_back(RoomRefusalRule{std::move(label), status, std::move(message)});
}

void FakeSyncWeb::set_part_size(std::uint64_t part_size) {
  if (part_size == 0) throw std::invalid_argument("fake sync web: the part size must not be 0");
  std::lock_guard lock(state_->mutex);
  state_->options.part_size = part_size;
}

void FakeSyncWeb::set_feed_page_size(std::size_t size) {
  std::lock_guard lock(state_->mutex);
  // A page of 0 entries would return the same cursor with hasMore true, and a client would ask for
  // ever.
  state_->options.feed_page_size = std::max<std::size_t>(size, 1);
}

// Passing nullopt turns the check off again. The value is compared without the "Bearer " in front
// of it.
void FakeSyncWeb::require_credential(std::optional<std::string> credential) {
  std::lock_guard lock(state_->mutex);
  state_->options.credential = std::move(credential);
}

// Starts an upload as if a client had begun it and sent nothing. The fingerprint is given as bare
// hex, without the mark that the HTTP route strips, and the folder is not checked here. The result
// is a copy and does not follow later parts.
FakeUpload FakeSyncWeb::open_upload(const std::string& folder_id, std::string title, std::uint64_t size,
                                    std::string sha256) {
  std::lock_guard lock(state_->mutex);
  return state_->open_upload(folder_id, std::move(title), "application/octet-stream", size, std::move(sha256));
}

// The matching request is not carried out: it gets this reply and the state stays as it was. The
// pattern is matched against the path after the prefix.
void FakeSyncWeb::fault(std::string method, std::string pattern, FakeReply reply, int count, int skip) {
  std::lock_guard lock(state_->mutex);
  state_->faults.push_back(Fault{std::move(method), std::move(pattern), std::move(reply), count, skip, false});
}

// For the case where the server did the work but the client is told otherwise, so that a retry
// meets a change already made.
void FakeSyncWeb::fault_after_handling(std::string method, std::string pattern, FakeReply reply, int count,
                                       int skip) {
  std::lock_guard lock(state_->mutex);
  state_->faults.push_back(Fault{std::move(method), std::move(pattern), std::move(reply), count, skip, true});
}

void FakeSyncWeb::clear_faults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

// Returns a copy taken under the lock, as the other readers below do, so a test can look through
// it while requests go on.
std::vector<FakeRoom> FakeSyncWeb::rooms() const {
  std::lock_guard lock(state_->mutex);
  return state_->rooms;
}

std::vector<FakeFolder> FakeSyncWeb::folders() const {
  std::lock_guard lock(state_->mutex);
  return state_->folders;
}

std::vector<FakeWebFile> FakeSyncWeb::files() const {
  std::lock_guard lock(state_->mutex);
  return state_->files;
}

std::optional<FakeWebFile> FakeSyncWeb::file(const std::string& entity_id) const {
  std::lock_guard lock(state_->mutex);
  // State's lookup is not const, yet it can be called here because a shared_ptr member does not
  // pass on the method's constness.
  if (const FakeWebFile* f = state_->file(entity_id)) return *f;
  return std::nullopt;
}

// Trashed files are passed over, so nullopt can mean that the folder is missing, the title is
// missing or the file was withdrawn.
std::optional<FakeWebFile> FakeSyncWeb::file_at(const std::vector<std::string>& path, std::string_view title) const {
  std::lock_guard lock(state_->mutex);
  const auto folder = state_->folder_at(path);
  if (!folder) return std::nullopt;
  for (const auto& f : state_->files) {
    if (f.folder_id == *folder && f.title == title && !f.trashed) return f;
  }
  return std::nullopt;
}

std::optional<std::string> FakeSyncWeb::folder_at(const std::vector<std::string>& path) const {
  std::lock_guard lock(state_->mutex);
  return state_->folder_at(path);
}

std::vector<std::string> FakeSyncWeb::path_of(const std::string& folder_id) const {
  std::lock_guard lock(state_->mutex);
  return state_->path_of(folder_id);
}

std::vector<FakeUpload> FakeSyncWeb::uploads() const {
  std::lock_guard lock(state_->mutex);
  std::vector<FakeUpload> out;
  // Goes through view_of, so the copies carry the bytes of their parts, for finished uploads too.
  for (const auto& stored : state_->uploads) out.push_back(state_->view_of(stored));
  return out;
}

std::optional<FakeUpload> FakeSyncWeb::upload(const std::string& upload_id) const {
  std::lock_guard lock(state_->mutex);
  if (const StoredUpload* u = state_->upload(upload_id)) return state_->view_of(*u);
  return std::nullopt;
}

// A client that starts from this cursor sees only changes recorded afterwards.
std::string FakeSyncWeb::feed_end() const {
  std::lock_guard lock(state_->mutex);
  return std::to_string(state_->feed.size());
}

}  // namespace tavlin::testing
