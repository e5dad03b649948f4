#include "core/sync/sync_remote.h"

namespace tavlin::sync {

bool is_file_changed(const RemoteError& error) {
  const auto* declined = std::get_if<RemoteError::Declined>(&error.kind);
  return declined != nullptr && declined->message == kFileChangedMessage;
}

RemoteError file_changed_error() { return RemoteError{RemoteError::Declined{std::string(kFileChangedMessage)}}; }

}  // namespace tavlin::sync
