#include "core/service/proof_records.h"

#include "core/service/display_texts.h"
#include "core/service/json_fields.h"
#include "platform/system/bounded_json.h"

namespace tavlin::service {
namespace {

constexpr std::string_view kBatchPath = "/api/orvik-files/proofs/batch";
constexpr std::string_view kStatusPath = "/api/orvik-files/proofs/status";
constexpr std::string_view kRetirePath = "/api/orvik-files/proofs/retire";

std::string_view after_last_separator(std::string_view name) {
  const auto cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::expected<BatchResponseItem, std::string> decode_item(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("an item is not an object");
  BatchResponseItem item;
  auto id = required_text(value, "deviceLocalFileId");
  if (!id) return std::unexpected(id.error());
  auto ok = required_bool(value, "ok");
  if (!ok) return std::unexpected(ok.error());
  auto error = optional_text(value, "error");
  if (!error) return std::unexpected(error.error());
  auto other = defaulted_bool(value, "alreadyRegisteredByOther", false);
  if (!other) return std::unexpected(other.error());
  return BatchResponseItem{std::move(*id), *ok, std::move(*error), *other};
}

std::expected<ProofStatus, std::string> decode_status(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("a status is not an object");
  auto status = required_text(value, "status");
  if (!status) return std::unexpected(status.error());
  auto record_id = optional_text(value, "recordId");
  if (!record_id) return std::unexpected(record_id.error());
  auto proven_on = optional_text(value, "provenOn");
  if (!proven_on) return std::unexpected(proven_on.error());
  return ProofStatus{std::move(*status), std::move(*record_id), std::move(*proven_on)};
}

// Posts the body as a fixed call and decodes the success reply, every decoding failure a Transport.
template <class Reply, class Decode>
std::expected<Reply, ServiceError> post_fixed(const ServiceClient& client, std::string_view credential,
                                              std::string_view path, const nlohmann::ordered_json& body,
                                              Decode decode) {
  FixedCall call;
  call.method = "POST";
  call.path = std::string(path);
  call.credential = credential;
  call.json_body = compact_json(body);
  auto text = fixed_call(client, call);
  if (!text) return std::unexpected(text.error());
  const auto parsed = platform::parse_json_bounded(*text);
  if (parsed.is_discarded()) return std::unexpected(undecodable_reply("the body is not JSON"));
  auto decoded = decode(parsed);
  if (!decoded) return std::unexpected(undecodable_reply(decoded.error()));
  return std::move(*decoded);
}

}  // namespace

ProofRecord proof_record_for_version(const index::QueuedVersion& version,
                                     std::span<const index::WatchedFolder> roots) {
  ProofRecord record;
  record.sha256 = version.sha256;
  record.size = version.size < 0 ? 0 : static_cast<std::uint64_t>(version.size);
  record.modified_time = time_text(version.modified_unix);
  if (version.created_unix) record.created_time = time_text(*version.created_unix);
  record.device_local_file_id = version.version_id;
  if (!version.file_id.empty()) record.file_key = version.file_id;
  record.previous_sha256 = version.previous_sha256;
  const std::string_view path = version.path;
  const auto cut = path.find_last_of("/\\");
  std::string name = clean_text(cut == std::string_view::npos ? path : path.substr(cut + 1), kNameLimit);
  if (!name.empty()) record.name = std::move(name);
  if (!path.empty()) {
    std::string folder = folder_display_path(std::filesystem::path(version.path), roots);
    if (!folder.empty()) record.folder_label = std::move(folder);
  }
  return record;
}

nlohmann::ordered_json proof_record_json(const ProofRecord& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["sha256"] = record.sha256;
  out["size"] = record.size;
  out["modifiedTime"] = record.modified_time;
  if (record.created_time) out["createdTime"] = *record.created_time;
  out["deviceLocalFileId"] = record.device_local_file_id;
  if (record.file_key) out["fileKey"] = *record.file_key;
  if (record.name) out["name"] = clean_text(after_last_separator(*record.name), kNameLimit);
  if (record.folder_label) out["folderLabel"] = clean_label_path(*record.folder_label);
  if (record.previous_sha256) out["previousSha256"] = *record.previous_sha256;
  return out;
}

std::expected<BatchResponse, std::string> decode_batch_response(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::unexpected("the reply is not an object");
  BatchResponse response;
  auto total = required_u32(reply, "total");
  if (!total) return std::unexpected(total.error());
  auto queued = required_u32(reply, "queued");
  if (!queued) return std::unexpected(queued.error());
  response.total = *total;
  response.queued = *queued;
  if (const auto items = reply.find("items"); items != reply.end()) {
    if (!items->is_array()) return std::unexpected("member \"items\" is not a list");
    for (const auto& value : *items) {
      auto item = decode_item(value);
      if (!item) return std::unexpected(item.error());
      response.items.push_back(std::move(*item));
    }
  }
  auto names_kept = defaulted_bool(reply, "namesKept", false);
  if (!names_kept) return std::unexpected(names_kept.error());
  response.names_kept = *names_kept;
  return response;
}

std::expected<StatusEnvelope, std::string> decode_status_envelope(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::unexpected("the reply is not an object");
  const auto statuses = reply.find("statuses");
  if (statuses == reply.end()) return std::unexpected("missing member \"statuses\"");
  if (!statuses->is_object()) return std::unexpected("member \"statuses\" is not an object");
  StatusEnvelope envelope;
  for (const auto& [fingerprint, value] : statuses->items()) {
    auto status = decode_status(value);
    if (!status) return std::unexpected(status.error());
    envelope.statuses.emplace(fingerprint, std::move(*status));
  }
  return envelope;
}

std::expected<BatchResponse, ServiceError> send_proof_batch(const ServiceClient& client, std::string_view credential,
                                                            std::span<const ProofRecord> records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& record : records) list.push_back(proof_record_json(record));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["fingerprints"] = std::move(list);
  return post_fixed<BatchResponse>(client, credential, kBatchPath, body, decode_batch_response);
}

std::expected<StatusEnvelope, ServiceError> fetch_proof_status(const ServiceClient& client,
                                                               std::string_view credential,
                                                               std::span<const std::string> fingerprints) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["sha256"] = nlohmann::ordered_json::array();
  for (const auto& fingerprint : fingerprints) body["sha256"].push_back(fingerprint);
  return post_fixed<StatusEnvelope>(client, credential, kStatusPath, body, decode_status_envelope);
}

std::expected<void, ServiceError> retire_gone_files(const ServiceClient& client, std::string_view credential,
                                                    std::span<const GoneFile> files) {
  Json list = Json::array();
  for (const auto& file : files) list.push_back(Json{{"fileKey", file.device_local_id}, {"gone", file.gone}});
  auto reply = post_json_status(client, credential, kRetirePath, Json{{"files", std::move(list)}});
  if (!reply) return std::unexpected(reply.error());
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected(ServiceError::refused(reply->status, compact_json(reply->value)));
  return {};
}

}  // namespace tavlin::service
