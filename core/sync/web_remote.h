// The sync engine's web over the service: `WebRemote` implements `SyncRemote` with the service
// client, turns local folder paths into web folder ids (rooms at the top, folders below, ids
// remembered for the remote's life), and maps every failure to a `RemoteError`. The two upload
// operations live in web_upload.cpp.
//
//   auto remote = with_log(with_limiter(web_remote_new(client, credential), limiter), log);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.h"
#include "core/service/service_client.h"
#include "core/sync/bandwidth_limiter.h"
#include "core/sync/sync_log.h"
#include "core/sync/sync_remote.h"

namespace tavlin::sync {

struct PartUpload;

// The current sign-in credential, or none when no one is signed in.
using CredentialSource = std::function<std::optional<std::string>()>;

inline constexpr std::string_view kSyncPrefix = "/api/orvik-files/phone";
// Deepest folder path the web holds, counting the room.
inline constexpr std::size_t kMaxFolderDepth = 21;
// Deepest folder path below the room that holds it.
inline constexpr std::size_t kMaxFoldersBelowRoom = 20;
inline constexpr std::string_view kDefaultRoomLabel = "My files";

struct RoomRefusal {
  std::string name;
  std::string notice;
};

class WebRemote final : public SyncRemote {
 public:
  WebRemote(service::ServiceClient client, CredentialSource credential);

  RemoteResult<ChangePage> web_list_changes(std::string_view cursor) override;
  RemoteResult<void> web_download(std::string_view entity_id, std::uint32_t version,
                                  const std::filesystem::path& target) override;
  RemoteResult<WebFile> web_upload(const UploadRequest& request, const TokenHook& token_hook) override;
  RemoteResult<WebFile> web_upload_with_progress(const UploadRequest& request, const TokenHook& token_hook,
                                                 const ProgressHook& progress_hook) override;
  RemoteResult<std::optional<WebFile>> web_place(const UploadRequest& request) override;
  RemoteResult<std::string> web_ensure_folder(const std::vector<std::string>& segments) override;
  std::optional<std::string> web_take_notice() override;
  RemoteResult<void> web_trash(std::string_view entity_id) override;
  RemoteResult<void> web_rename(std::string_view entity_id, std::string_view new_title) override;
  RemoteResult<void> web_move(std::string_view entity_id, const std::vector<std::string>& from,
                              const std::vector<std::string>& to) override;

  // The web folder id of the segments; asks only for what `folder_ids` does not know yet.
  RemoteResult<std::string> resolve_folder(const std::vector<std::string>& segments, std::string_view credential);

  void set_limiter(std::shared_ptr<BandwidthLimiter> limiter) { limiter_ = std::move(limiter); }
  void set_log(std::shared_ptr<SyncLog> log) { log_ = std::move(log); }
  const std::shared_ptr<BandwidthLimiter>& limiter() const { return limiter_; }
  const service::ServiceClient& client() const { return client_; }

 private:
  // The room id the web gave for the name, or none when it gave none or refused it.
  RemoteResult<std::optional<std::string>> ensure_room(const std::string& name, std::string_view credential);
  RemoteResult<void> post_checked(std::string_view path, const nlohmann::json& body, std::string_view fallback);
  RemoteResult<std::string> credential() const;
  void log(std::string_view line) const;

  RemoteResult<WebFile> upload_whole(const UploadRequest& request, std::string_view credential,
                                     const std::string& folder_id, std::string_view content_type,
                                     const ProgressHook& progress_hook);
  RemoteResult<WebFile> upload_in_parts(const UploadRequest& request, std::string_view credential,
                                        const std::string& folder_id, std::string_view content_type,
                                        const TokenHook& token_hook, const ProgressHook& progress_hook);
  // The upload the resume token still names, else a new one whose id goes to the token hook.
  RemoteResult<PartUpload> open_part_upload(const UploadRequest& request, std::string_view credential,
                                            const std::string& folder_id, std::string_view content_type,
                                            const TokenHook& token_hook);
  // Sends part n with its tries, asking before each retry whether the web got it after all. Fails
  // with the first error that is not Unreachable, or with Unreachable once the tries are spent.
  RemoteResult<void> send_part(PartUpload& upload, std::uint64_t n, const std::string& bytes,
                               std::string_view credential, std::string_view title);

  service::ServiceClient client_;
  CredentialSource credential_;
  std::shared_ptr<BandwidthLimiter> limiter_;
  std::shared_ptr<SyncLog> log_;
  Guarded<std::map<std::string, std::string>> folder_ids_{"web folder ids"};
  Guarded<std::vector<RoomRefusal>> room_refusals_{"refused rooms"};
};

// A remote with its own limiter (no caps), nothing known of the web yet and no log.
std::unique_ptr<WebRemote> web_remote_new(service::ServiceClient client, CredentialSource credential);
std::unique_ptr<WebRemote> with_limiter(std::unique_ptr<WebRemote> remote, std::shared_ptr<BandwidthLimiter> limiter);
std::unique_ptr<WebRemote> with_log(std::unique_ptr<WebRemote> remote, std::shared_ptr<SyncLog> log);

// "My files" or "Just added", ASCII letters in any case: names a first-level folder may not claim
// as its room.
bool is_reserved_room_name(std::string_view name);
// The change feed's page; a page the client does not understand is refused whole.
RemoteResult<ChangePage> read_change_page(const nlohmann::json& reply);
// The web file a reply names, or none.
std::optional<WebFile> read_file_reply(const nlohmann::json& reply);
// The rooms listing: the default room's id (the room labelled as the default, else the first one
// listed) and, when a name is given, the id of the other room labelled so; none for a room listed
// without a text id.
struct ListedRooms {
  std::optional<std::string> default_id;
  std::optional<std::string> named_id;
};
ListedRooms read_room_listing(const nlohmann::json& listed, std::optional<std::string_view> name);
// How a failed service call reads to the user.
RemoteError to_remote_error(const service::ServiceError& error);

}  // namespace tavlin::sync
