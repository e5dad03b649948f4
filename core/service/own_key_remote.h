// The service side of the own key: which key ids the account has confirmed, the stamp records that
// still lack the owner's signature, and the upload of signatures. Replies are read leniently; a
// failure keeps only its kind and HTTP status.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_client.h"

namespace tavlin::service {

struct UnsignedRecord {
  std::string record_id;
  std::string record_hash;
  bool operator==(const UnsignedRecord&) const = default;
};

struct OwnerSig {
  std::string record_id;
  std::string sig;
};

enum class OwnKeySyncErrorKind { Network, NotAllowed, NotAvailable, Failed };

struct OwnKeySyncError {
  OwnKeySyncErrorKind kind = OwnKeySyncErrorKind::Failed;
  std::uint16_t status = 0;  // 0 for Network
};

template <class T>
using OwnKeySyncResult = std::expected<T, OwnKeySyncError>;

inline constexpr std::string_view kOwnKeyPath = "/api/orvik-files/garrowick/own-key";
inline constexpr std::string_view kOwnKeyUnsignedPath = "/api/orvik-files/garrowick/own-key/unsigned";
inline constexpr std::string_view kOwnKeySignPath = "/api/orvik-files/garrowick/own-key/sign";

class OwnKeyRemote {
 public:
  OwnKeyRemote(ServiceClient client, std::string credential)
      : client_(std::move(client)), credential_(std::move(credential)) {}

  // The confirmed key ids, in reply order.
  OwnKeySyncResult<std::vector<std::string>> list_own_keys() const;
  OwnKeySyncResult<std::vector<UnsignedRecord>> list_unsigned_records() const;
  // The record ids the service took. Callers send at most 200 signatures, never none.
  OwnKeySyncResult<std::vector<std::string>> upload_owner_sigs(std::string_view key_id,
                                                               const std::vector<OwnerSig>& sigs) const;

 private:
  ServiceClient client_;
  std::string credential_;
};

// The replies of the three, read leniently: what is not of the expected shape is left out.
std::vector<std::string> own_key_ids(const Json& reply);
std::vector<UnsignedRecord> unsigned_records(const Json& reply);
std::vector<std::string> accepted_record_ids(const Json& reply);

// 401/403 NotAllowed; 404/405/501 NotAvailable; no reply Network; anything else Failed.
OwnKeySyncError own_key_sync_error(const ServiceError& error);

}  // namespace tavlin::service
