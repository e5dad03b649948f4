// The wire side of stamping: the proof record, the batch, status and retire calls with their
// bodies, and strict decoding of their replies (unknown members ignored; a missing required member
// or a member of the wrong type makes the whole reply undecodable, a Transport failure).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/index/folder_tables.h"
#include "core/index/send_queue.h"
#include "core/service/service_client.h"

namespace tavlin::service {

struct ProofRecord {
  std::string sha256;
  std::uint64_t size = 0;
  std::string modified_time;
  std::optional<std::string> created_time;
  std::string device_local_file_id;
  std::optional<std::string> file_key;
  std::optional<std::string> name;
  std::optional<std::string> folder_label;
  std::optional<std::string> previous_sha256;
};

struct BatchResponseItem {
  std::string device_local_file_id;
  bool ok = false;
  std::optional<std::string> error;
  bool already_registered_by_other = false;
};

struct BatchResponse {
  std::uint32_t total = 0;
  std::uint32_t queued = 0;
  std::vector<BatchResponseItem> items;
  bool names_kept = false;
};

struct ProofStatus {
  std::string status;
  std::optional<std::string> record_id;
  std::optional<std::string> proven_on;
};

struct StatusEnvelope {
  std::map<std::string, ProofStatus> statuses;
};

struct GoneFile {
  std::string device_local_id;
  // time_text of when the file was found gone.
  std::string gone;
};

// The proof record of a queued version: the version id identifies the record, the file's
// device-local id goes as its key, and the name and folder come from the version's path.
ProofRecord proof_record_for_version(const index::QueuedVersion& version,
                                     std::span<const index::WatchedFolder> roots);
// The record in its wire order, absent members left out, name and folder label cleaned again.

nlohmann::ordered_json proof_record_json(const ProofRecord& record);

std::expected<BatchResponse, std::string> decode_batch_response(const nlohmann::json& reply);
std::expected<StatusEnvelope, std::string> decode_status_envelope(const nlohmann::json& reply);

std::expected<BatchResponse, ServiceError> send_proof_batch(const ServiceClient& client, std::string_view credential,
                                                            std::span<const ProofRecord> records);
std::expected<StatusEnvelope, ServiceError> fetch_proof_status(const ServiceClient& client,
                                                               std::string_view credential,
                                                               std::span<const std::string> fingerprints);
std::expected<void, ServiceError> retire_gone_files(const ServiceClient& client, std::string_view credential,
                                                    std::span<const GoneFile> files);

}  // namespace tavlin::service
