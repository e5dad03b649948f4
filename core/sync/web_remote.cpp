/*
 * Carries out the sync engine's remote operations as requests to the service. A request takes the
 * current credential, turns folder names into a folder id where one is needed, and maps the reply
 * to a value or a `RemoteError`. The reading functions fill in defaults for optional fields and
 * give up on essential ones. Two lock-guarded members carry knowledge between calls: `folder_ids_`
 * caches ids by joined path, and `room_refusals_` remembers the rooms the web refused, which
 * steers `ensure_room` and feeds `web_take_notice`.
 */
#include "core/sync/web_remote.h"

#include "base/text.h"
#include "core/service/url.h"
#include "core/sync/json_reads.h"

namespace tavlin::sync {
namespace {

using service::percent_encode_segment;
using Json = nlohmann::json;

constexpr std::string_view kChangeListNotUnderstood = "Tavlin sent a change list this app does not understand.";
constexpr std::string_view kNoRoom = "There is no room to put this in yet.";
constexpr std::string_view kFolderNotNamed = "Tavlin did not name the folder.";
constexpr std::string_view kServiceTroubleText = "Tavlin had a problem. It will try again.";
constexpr std::string_view kRoomNotAllowed = "Tavlin did not allow it.";
constexpr std::string_view kTrashRefused = "Tavlin could not move this to Trash.";
constexpr std::string_view kRenameRefused = "Tavlin could not rename this file.";
constexpr std::string_view kMoveRefused = "Tavlin could not move this file.";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

RemoteError declined(std::string message) { return RemoteError{RemoteError::Declined{std::move(message)}}; }
RemoteError trouble(std::string_view message) { return RemoteError{RemoteError::ServiceTrouble{std::string(message)}}; }

std::string sync_path(std::string_view rest) { return std::string(kSyncPrefix) + std::string(rest); }

// Gives the key of `folder_ids_` for the first `count` names: of "a", "b", "c" with count 2 it is
// "a/b". Count 0 gives the empty key, which stands for the default room. `count` must not exceed
// the number of names.
std::string folder_key(const std::vector<std::string>& names, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += names[i];
  }
  return key;
}

std::optional<std::string> room_id_of(const Json& room) { return json_text(room, "roomId"); }

// The reply's message when it is text (even empty), else the fallback.
std::string message_or(const Json& reply, std::string_view fallback) {
  auto message = json_text(reply, "message");
  return message ? service::shown_message(*message) : std::string(fallback);
}

}  // namespace

RemoteError to_remote_error(const service::ServiceError& error) { return service::remote_error_for(error); }

// When no room of that name is listed, `resolve_folder` does not ask for one under these names but
// makes a plain folder in the default room.
bool is_reserved_room_name(std::string_view name) {
  return equals_ignoring_ascii_case(name, "My files") || equals_ignoring_ascii_case(name, "Just added");
}

// One unreadable change fails the whole page. The caller then gets no cursor, and so cannot move
// past a change it never saw.
RemoteResult<ChangePage> read_change_page(const Json& reply) {
  const auto not_understood = [] { return std::unexpected(trouble(kChangeListNotUnderstood)); };
  const Json* changes = json_member(reply, "changes");
  if (changes == nullptr || !changes->is_array()) return not_understood();
  ChangePage page;
  for (const Json& item : *changes) {
    WebChange change;
    if (const Json* folders = json_member(item, "folders"); folders != nullptr && folders->is_array()) {
      for (const Json& folder : *folders) {
        auto folder_id = json_text(folder, "folderId");
        const Json* path = json_member(folder, "path");
        // An entry without an id or a path costs only this place. The change itself stays, perhaps
        // with no places at all.
        if (!folder_id || path == nullptr || !path->is_array()) continue;
        WebPlace place{std::move(*folder_id), {}};
        for (const Json& name : *path) {
          if (name.is_string()) place.path.push_back(name.get<std::string>());
        }
        change.places.push_back(std::move(place));
      }
    }
    auto entity_id = json_text(item, "entityId");
    if (!entity_id) return not_understood();
    change.entity_id = std::move(*entity_id);
    change.title = json_text(item, "title").value_or("Untitled");
    // A missing version counts as 1 here, not as the 0 that `read_file_reply` uses for a version
    // the web did not give.
    change.version = json_u32(item, "version").value_or(1);
    change.size = json_u64(item, "size").value_or(0);
    change.sha256 = json_text(item, "sha256");
    change.trashed = json_bool(item, "trashed").value_or(false);
    page.changes.push_back(std::move(change));
  }
  // Without a cursor the caller could not ask for the next page, so even well-read changes are
  // given up.
  auto cursor = json_text(reply, "cursor");
  if (!cursor) return not_understood();
  page.cursor = std::move(*cursor);
  page.has_more = json_bool(reply, "hasMore").value_or(false);
  return page;
}

// Accepts the file's fields nested under "file" or, failing that, at the top level. An id is
// essential, while a version that is missing or cannot be read becomes 0.
std::optional<WebFile> read_file_reply(const Json& reply) {
  const Json* id = json_pointer(reply, "/file/entityId");
  if (id == nullptr) id = json_member(reply, "entityId");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  const Json* version = json_pointer(reply, "/file/version");
  if (version == nullptr) version = json_pointer(reply, "/file/currentVersion");
  if (version == nullptr) version = json_member(reply, "version");
  return WebFile{id->get<std::string>(), version == nullptr ? 0 : low_u32(*version).value_or(0)};
}

ListedRooms read_room_listing(const Json& listed, std::optional<std::string_view> name) {
  // An empty array stands in for a missing or malformed list, so the code below can use `rooms`
  // without a null check.
  static const Json kNoRooms = Json::array();
  const Json* rooms = json_member(listed, "rooms");
  if (rooms == nullptr || !rooms->is_array()) rooms = &kNoRooms;
  ListedRooms found;
  const Json* default_room = nullptr;
  for (const Json& room : *rooms) {
    if (json_text(room, "label") == kDefaultRoomLabel) {
      default_room = &room;
      break;
    }
  }
  // When no room has the default label, the first listed room serves. With an empty list
  // `default_id` stays none, and `resolve_folder` then declines.
  if (default_room == nullptr && !rooms->empty()) default_room = &rooms->front();
  if (default_room) found.default_id = room_id_of(*default_room);
  if (!name) return found;
  // A room listed without a text id cannot serve; the web is asked for the room instead.
  for (const Json& room : *rooms) {
    auto label = json_text(room, "label");
    // The default room is never reported as the named one: a folder with its label is not a match
    // here.
    if (label && *label == *name && *label != kDefaultRoomLabel) {
      found.named_id = room_id_of(room);
      break;
    }
  }
  return found;
}

// Starts with a limiter of its own, because `web_download` dereferences `limiter_` without a
// check.
WebRemote::WebRemote(service::ServiceClient client, CredentialSource credential)
    : client_(std::move(client)), credential_(std::move(credential)), limiter_(limiter_new()) {}

// Asks the source anew on each call, so a changed sign-in takes effect with the next operation. A
// source that is not set counts as signed out.
RemoteResult<std::string> WebRemote::credential() const {
  std::optional<std::string> current = credential_ ? credential_() : std::nullopt;
  if (!current) return std::unexpected(RemoteError{RemoteError::SignInEnded{}});
  return std::move(*current);
}

void WebRemote::log(std::string_view line) const {
  if (log_) sync_log_append(*log_, line);
}

RemoteResult<ChangePage> WebRemote::web_list_changes(std::string_view cursor) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  // The cursor is encoded because a character such as '&' in it would otherwise end the query
  // value early.
  auto reply = service::get_json(client_, *cred, sync_path("/sync/changes?cursor=" + percent_encode_segment(cursor)));
  if (!reply) return std::unexpected(to_remote_error(reply.error()));
  return read_change_page(*reply);
}

RemoteResult<void> WebRemote::web_download(std::string_view entity_id, std::uint32_t version,
                                           const std::filesystem::path& target) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  const std::string path = sync_path("/files/" + percent_encode_segment(entity_id) +
                                     "/content?version=" + std::to_string(version));
  // The callback below holds a plain reference, so `limiter_` must keep this limiter until the
  // download has ended.
  BandwidthLimiter& limiter = *limiter_;
  auto written = service::download_to_file(client_, *cred, path, target,
                                           [&limiter](std::size_t bytes) { pace_download(limiter, bytes); });
  if (!written) return std::unexpected(to_remote_error(written.error()));
  return {};
}

RemoteResult<WebFile> WebRemote::web_upload(const UploadRequest& request, const TokenHook& token_hook) {
  return web_upload_with_progress(request, token_hook, [](std::uint64_t, std::uint64_t) {});
}

RemoteResult<std::optional<WebFile>> WebRemote::web_place(const UploadRequest& request) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  // This can make rooms and folders on the web, even when the placing itself is then refused.
  auto folder = resolve_folder(request.segments, *cred);
  if (!folder) return std::unexpected(folder.error());
  // The request holds bare hex digits, and the algorithm's name is put in front for the body.
  const Json body = {{"sha256", "sha256:" + request.sha256}, {"size", request.size}};
  auto reply = service::post_json_status(client_, *cred,
                                         sync_path("/folders/" + percent_encode_segment(*folder) + "/place"), body);
  if (!reply) return std::unexpected(RemoteError{RemoteError::Unreachable{}});
  if (reply->status == 401) return std::unexpected(RemoteError{RemoteError::SignInEnded{}});
  // A refusal is an ordinary answer here, not an error: none says that the web did not place the
  // content. Only a lost connection, an ended sign-in or a failed folder lookup is reported as an
  // error.
  if (!is_success(reply->status)) return std::optional<WebFile>();
  return read_file_reply(reply->value);
}

RemoteResult<std::string> WebRemote::web_ensure_folder(const std::vector<std::string>& segments) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  return resolve_folder(segments, *cred);
}

// The refusals stay in the list, so a later call returns the same notices again. `ensure_room`
// needs them there to avoid asking for a refused room a second time.
std::optional<std::string> WebRemote::web_take_notice() {
  auto refusals = room_refusals_.lock();
  if (refusals->empty()) return std::nullopt;
  std::string joined;
  for (const auto& refusal : *refusals) {
    if (!joined.empty()) joined += ' ';
    joined += refusal.notice;
  }
  return joined;
}

RemoteResult<void> WebRemote::web_trash(std::string_view entity_id) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  auto reply = service::post_json_status(
      client_, *cred, sync_path("/files/" + percent_encode_segment(entity_id) + "/withdraw"), Json::object());
  // A request that got no reply is reported as `Unreachable`, whatever the cause. An HTTP error
  // status does not end up here, as it arrives as a reply and is sorted below.
  if (!reply) return std::unexpected(RemoteError{RemoteError::Unreachable{}});
  // A file the web no longer has is as good as trashed.
  if (is_success(reply->status) || reply->status == 404) return {};
  if (reply->status == 401) return std::unexpected(RemoteError{RemoteError::SignInEnded{}});
  return std::unexpected(declined(message_or(reply->value, kTrashRefused)));
}

// Sends a change whose reply body matters only on refusal, when its message is shown to the
// person, or `fallback` when it has no text message.
RemoteResult<void> WebRemote::post_checked(std::string_view path, const Json& body, std::string_view fallback) {
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  auto reply = service::post_json_status(client_, *cred, path, body);
  if (!reply) return std::unexpected(RemoteError{RemoteError::Unreachable{}});
  if (is_success(reply->status)) return {};
  if (reply->status == 401) return std::unexpected(RemoteError{RemoteError::SignInEnded{}});
  return std::unexpected(declined(message_or(reply->value, fallback)));
}

RemoteResult<void> WebRemote::web_rename(std::string_view entity_id, std::string_view new_title) {
  return post_checked(sync_path("/files/" + percent_encode_segment(entity_id) + "/rename"),
                      Json{{"title", std::string(new_title)}}, kRenameRefused);
}

RemoteResult<void> WebRemote::web_move(std::string_view entity_id, const std::vector<std::string>& from,
                                       const std::vector<std::string>& to) {
  // This credential serves the two folder lookups, and `post_checked` fetches its own for the
  // move. Both ids must be known before the move is sent, and a lookup makes folders that are
  // missing.
  auto cred = credential();
  if (!cred) return std::unexpected(cred.error());
  auto from_id = resolve_folder(from, *cred);
  if (!from_id) return std::unexpected(from_id.error());
  auto to_id = resolve_folder(to, *cred);
  if (!to_id) return std::unexpected(to_id.error());
  return post_checked(sync_path("/files/" + percent_encode_segment(entity_id) + "/move"),
                      Json{{"fromFolderId", *from_id}, {"toFolderId", *to_id}}, kMoveRefused);
}

// The result has three forms: a room id, none when the files should go into the default room
// instead, and an error when the whole lookup must stop.
RemoteResult<std::optional<std::string>> WebRemote::ensure_room(const std::string& name, std::string_view credential) {
  {
    // The braces release the lock before the request, so other threads do not wait on the network
    // for it.
    auto refusals = room_refusals_.lock();
    for (const auto& refusal : *refusals) {
      if (refusal.name == name) return std::optional<std::string>();
    }
  }
  auto reply = service::post_json_status(client_, credential, sync_path("/rooms/ensure"), Json{{"label", name}});
  if (!reply) return std::unexpected(RemoteError{RemoteError::Unreachable{}});
  const std::uint16_t status = reply->status;
  if (is_success(status)) {
    const Json* id = json_pointer(reply->value, "/room/roomId");
    if (id != nullptr && id->is_string()) return std::optional<std::string>(id->get<std::string>());
    // A success without a text id also sends the files to the default room, but no refusal is
    // recorded and no notice appears.
    return std::optional<std::string>();
  }
  if (status == 401) return std::unexpected(RemoteError{RemoteError::SignInEnded{}});
  // Only a definite refusal is remembered for the life of the remote; a busy web is asked again later.
  if (status >= 500 || status == 408 || status == 429) return std::unexpected(trouble(kServiceTroubleText));
  std::string message = service::shown_message(json_text(reply->value, "message").value_or(""));
  // Filled in after `shown_message`, so the log line and the notice end with a reason even if the
  // web sent no message or an empty one.
  if (message.empty()) message = kRoomNotAllowed;
  log("room: " + name + " was not made (" + std::to_string(status) + "): " + message);
  std::string notice = "Tavlin could not make a room named " + name + ", so its files went into My files / " + name +
                       ". " + message;
  room_refusals_.lock()->push_back(RoomRefusal{name, std::move(notice)});
  return std::optional<std::string>();
}

// Finds the longest cached prefix of the path, or else a room for the first name, and makes the
// remaining folders one by one below it. For "Work", "a", "b" with only "Work" cached, it makes
// "a" under that id and then "b" under the new one. Without any segments the result is the default
// room.
RemoteResult<std::string> WebRemote::resolve_folder(const std::vector<std::string>& segments,
                                                    std::string_view credential) {
  const std::size_t depth = segments.size();
  std::optional<std::string> known_id;
  std::size_t known_length = 0;
  {
    // Held only for the search, since the requests further down may take long.
    auto ids = folder_ids_.lock();
    if (depth == 0) {
      if (auto found = ids->find(""); found != ids->end()) return found->second;
    }
    // Goes from the full path down to the first name, so the first hit is the longest. Stopping at
    // 1 also keeps the unsigned counter from passing below 0.
    for (std::size_t k = depth; k >= 1; --k) {
      if (auto found = ids->find(folder_key(segments, k)); found != ids->end()) {
        known_id = found->second;
        known_length = k;
        break;
      }
    }
  }
  if (known_length == depth && known_id) return *known_id;
  // Checked after the cache but before any request, so a path that is too deep costs no traffic.
  if (depth > kMaxFolderDepth) return std::unexpected(RemoteError{RemoteError::TooDeep{}});

  auto listed = service::get_json(client_, credential, sync_path("/rooms"));
  if (!listed) return std::unexpected(to_remote_error(listed.error()));
  // `segments[0]` exists only when the depth is above 0, so a lookup of the default room passes no
  // name.
  ListedRooms rooms = read_room_listing(*listed, depth > 0 ? std::optional<std::string_view>(segments[0]) : std::nullopt);
  if (!rooms.default_id) return std::unexpected(declined(std::string(kNoRoom)));
  std::optional<std::string> named_room_id = std::move(rooms.named_id);

  std::string parent = *rooms.default_id;
  std::size_t covered = 0;
  // Asks for a new room only when neither the cache nor the listing knows one. If the name is
  // reserved or the room is refused, `parent` and `covered` keep their values, so the first name
  // becomes a folder in the default room, as the notice tells the person.
  if (!named_room_id && !known_id && depth > 0) {
    if (!is_reserved_room_name(segments[0])) {
      auto room = ensure_room(segments[0], credential);
      // Passing trouble on matters: falling back to the default room here would cache that folder
      // under the room's name, and later lookups would keep using it.
      if (!room) return std::unexpected(room.error());
      if (*room) {
        parent = **room;
        covered = 1;
      }
    }
  } else if (known_id) {
    // A cached prefix comes before the listed room because it reaches at least as deep.
    parent = *known_id;
    covered = known_length;
  } else if (named_room_id) {
    parent = *named_room_id;
    covered = 1;
  }
  if (depth > covered + kMaxFoldersBelowRoom) return std::unexpected(RemoteError{RemoteError::TooDeep{}});

  for (std::size_t i = covered; i < depth; ++i) {
    auto made = service::post_json(client_, credential, sync_path("/folders"),
                                   Json{{"label", segments[i]}, {"parentId", parent}});
    if (!made) return std::unexpected(to_remote_error(made.error()));
    const Json* id = json_pointer(*made, "/folder/folderId");
    if (id == nullptr || !id->is_string()) return std::unexpected(trouble(kFolderNotNamed));
    parent = id->get<std::string>();
    // Stored after each step, so when a later folder fails, the next attempt starts from the ones
    // already made.
    folder_ids_.lock()->insert_or_assign(folder_key(segments, i + 1), parent);
  }
  // Needed when the loop made nothing: a room asked for by itself, or the default room under the
  // empty key, is cached only here.
  folder_ids_.lock()->insert_or_assign(folder_key(segments, depth), parent);
  return parent;
}

std::unique_ptr<WebRemote> web_remote_new(service::ServiceClient client, CredentialSource credential) {
  return std::make_unique<WebRemote>(std::move(client), std::move(credential));
}

// The limiter must not be null, because downloads dereference it. Handing over a shared one lets
// several users draw on the same cap.
std::unique_ptr<WebRemote> with_limiter(std::unique_ptr<WebRemote> remote,
                                        std::shared_ptr<BandwidthLimiter> limiter) {
  remote->set_limiter(std::move(limiter));
  return remote;
}

// A null log is allowed and turns logging off, as `WebRemote::log` checks for it.
std::unique_ptr<WebRemote> with_log(std::unique_ptr<WebRemote> remote, std::shared_ptr<SyncLog> log) {
  remote->set_log(std::move(log));
  return remote;
}

}  // namespace tavlin::sync
