/*
 * Fetches and posts JSON through the service client and reduces each outcome to plain lists or an
 * OwnKeySyncError. Transport and status failures are mapped by own_key_sync_error; a reply that
 * did arrive goes through a lenient reader that skips unfit entries. An empty list can therefore
 * also mean that the reply lacked the expected array.
 */
#include "core/service/own_key_remote.h"

namespace tavlin::service {

namespace {

// The list member of a reply object; an empty list when the reply has no such list.
const Json& list_member(const Json& reply, const char* name) {
  // Static because a reference is returned: a local array would be gone by the time the caller
  // loops over it. Otherwise the result refers into the reply, which must outlive the loop.
  static const Json kEmpty = Json::array();
  if (!reply.is_object()) return kEmpty;
  auto it = reply.find(name);
  if (it == reply.end() || !it->is_array()) return kEmpty;
  return *it;
}

bool is_text(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string();
}

}  // namespace

std::vector<std::string> own_key_ids(const Json& reply) {
  std::vector<std::string> ids;
  // Listed as plain ids or as records carrying keyId.
  for (const auto& key : list_member(reply, "keys")) {
    if (key.is_string()) ids.push_back(key.get<std::string>());
    if (key.is_object() && is_text(key, "keyId")) ids.push_back(key["keyId"].get<std::string>());
  }
  return ids;
}

std::vector<UnsignedRecord> unsigned_records(const Json& reply) {
  std::vector<UnsignedRecord> records;
  // Both members must be texts, since a record is of use only with its id and the hash to sign.
  // Order and duplicates are kept as sent.
  for (const auto& record : list_member(reply, "records"))
    if (record.is_object() && is_text(record, "recordId") && is_text(record, "recordHash"))
      records.push_back({record["recordId"].get<std::string>(), record["recordHash"].get<std::string>()});
  return records;
}

std::vector<std::string> accepted_record_ids(const Json& reply) {
  std::vector<std::string> accepted;
  for (const auto& id : list_member(reply, "accepted"))
    if (id.is_string()) accepted.push_back(id.get<std::string>());
  return accepted;
}

OwnKeySyncError own_key_sync_error(const ServiceError& error) {
  const auto* refused = error.status();
  // Without an HTTP status to report, the failure counts as Network and the status stays 0.
  if (!refused) return {OwnKeySyncErrorKind::Network, 0};
  switch (refused->status) {
    case 401:
    case 403: return {OwnKeySyncErrorKind::NotAllowed, refused->status};
    case 404:
    case 405:
    case 501: return {OwnKeySyncErrorKind::NotAvailable, refused->status};
    // This also takes a successful status whose body could not be used: a 200 with a body that is
    // not JSON becomes Failed with 200.
    default: return {OwnKeySyncErrorKind::Failed, refused->status};
  }
}

OwnKeySyncResult<std::vector<std::string>> OwnKeyRemote::list_own_keys() const {
  auto reply = get_json(client_, credential_, kOwnKeyPath);
  if (!reply) return std::unexpected(own_key_sync_error(reply.error()));
  return own_key_ids(*reply);
}

OwnKeySyncResult<std::vector<UnsignedRecord>> OwnKeyRemote::list_unsigned_records() const {
  auto reply = get_json(client_, credential_, kOwnKeyUnsignedPath);
  if (!reply) return std::unexpected(own_key_sync_error(reply.error()));
  return unsigned_records(*reply);
}

OwnKeySyncResult<std::vector<std::string>> OwnKeyRemote::upload_owner_sigs(std::string_view key_id,
                                                                           const std::vector<OwnerSig>& sigs) const {
  Json list = Json::array();
  // nlohmann makes an object of a braced list when every element is a pair starting with a text,
  // so each signature becomes an object with two members.
  for (const auto& sig : sigs) list.push_back({{"recordId", sig.record_id}, {"sig", sig.sig}});
  Json body = {{"keyId", std::string(key_id)}, {"sigs", std::move(list)}};
  auto reply = post_json(client_, credential_, kOwnKeySignPath, body);
  if (!reply) return std::unexpected(own_key_sync_error(reply.error()));
  // The service may take fewer signatures than were sent, so success of the call does not mean
  // that each one was accepted; compare the ids.
  return accepted_record_ids(*reply);
}

}  // namespace tavlin::service
