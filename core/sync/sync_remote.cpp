/*
 * Turns two special upload outcomes into `Declined` errors and recognises them again by exact
 * message, since the kind alone does not tell them from other refusals. Rewording the message on
 * the way to the caller would break the match.
 */
#include "core/sync/sync_remote.h"

namespace tavlin::sync {

namespace {

bool declined_with(const RemoteError& error, std::string_view message) {
  const auto* declined = std::get_if<RemoteError::Declined>(&error.kind);
  return declined != nullptr && declined->message == message;
}

}  // namespace

bool is_file_changed(const RemoteError& error) { return declined_with(error, kFileChangedMessage); }

RemoteError file_changed_error() { return RemoteError{RemoteError::Declined{std::string(kFileChangedMessage)}}; }

bool is_upload_stopped(const RemoteError& error) { return declined_with(error, kUploadStoppedMessage); }

RemoteError upload_stopped_error() { return RemoteError{RemoteError::Declined{std::string(kUploadStoppedMessage)}}; }

}  // namespace tavlin::sync
