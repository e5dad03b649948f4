/*
 * Binds each of three fixed entry names to a read, a write and a delete on the platform credential
 * store. Nothing is cached or checked here, so results and errors pass through as the store gives
 * them.
 */
#include "core/service/credentials.h"

namespace tavlin::service {

using platform::delete_credential;
using platform::read_credential;
using platform::write_credential;

// An error means the store failed, while a success holding nullopt means the entry is missing;
// callers must tell them apart.
StoreResult<std::optional<std::string>> read_install_credential(std::string_view service) {
  return read_credential(service, kInstallCredentialEntry);
}
StoreResult<void> write_install_credential(std::string_view service, std::string_view text) {
  return write_credential(service, kInstallCredentialEntry, text);
}
StoreResult<void> delete_install_credential(std::string_view service) {
  return delete_credential(service, kInstallCredentialEntry);
}

StoreResult<std::optional<std::string>> read_revoke_pending(std::string_view service) {
  return read_credential(service, kRevokePendingEntry);
}
// Leaves the install credential alone: moving a key here takes a separate delete of that entry.
StoreResult<void> write_revoke_pending(std::string_view service, std::string_view text) {
  return write_credential(service, kRevokePendingEntry, text);
}
StoreResult<void> delete_revoke_pending(std::string_view service) {
  return delete_credential(service, kRevokePendingEntry);
}

StoreResult<std::optional<std::string>> read_own_stamp_key(std::string_view service) {
  return read_credential(service, kOwnStampKeyEntry);
}
StoreResult<void> write_own_stamp_key(std::string_view service, std::string_view text) {
  return write_credential(service, kOwnStampKeyEntry, text);
}
StoreResult<void> delete_own_stamp_key(std::string_view service) {
  return delete_credential(service, kOwnStampKeyEntry);
}

}  // namespace tavlin::service
