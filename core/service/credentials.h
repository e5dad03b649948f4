// The program's three credential-store entries under its credential service name: this computer's
// key for the service, the same key kept after a sign-out that could not reach the service, and the
// own signing key. Reads give no value for a missing entry; deletes of a missing entry succeed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/credential_store.h"

namespace tavlin::service {

using StoreError = platform::CredentialError;
template <class T>
using StoreResult = std::expected<T, StoreError>;

inline constexpr std::string_view kInstallCredentialEntry = "install-credential";
inline constexpr std::string_view kRevokePendingEntry = "install-credential-revoke-pending";
inline constexpr std::string_view kOwnStampKeyEntry = "own-stamp-key";

StoreResult<std::optional<std::string>> read_install_credential(std::string_view service);
StoreResult<void> write_install_credential(std::string_view service, std::string_view text);
StoreResult<void> delete_install_credential(std::string_view service);

StoreResult<std::optional<std::string>> read_revoke_pending(std::string_view service);
StoreResult<void> write_revoke_pending(std::string_view service, std::string_view text);
StoreResult<void> delete_revoke_pending(std::string_view service);

StoreResult<std::optional<std::string>> read_own_stamp_key(std::string_view service);
StoreResult<void> write_own_stamp_key(std::string_view service, std::string_view text);
StoreResult<void> delete_own_stamp_key(std::string_view service);

}  // namespace tavlin::service
