// The upload phase of a sync pass: files under the Tavlin folder that differ from what was last
// synced are sent to the web, or placed from content the web already holds, or held back with a
// reason the person can read. Each upload is then handed to stamping.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// Paused: the person paused while the file was being sent; the web keeps what it received.
enum class UploadOutcome { Sent, Unchanged, NotCandidate, Waiting, Refused, Paused };

// Fails only with Unreachable, SignInEnded or the store's error, at which it stops.
PassResult<void> upload_changes(SyncEngine& engine);
// settle: hold back files modified less than settle_secs ago.
PassResult<UploadOutcome> upload_file(SyncEngine& engine, const std::filesystem::path& path, bool settle);
// Whether upload_file would consider the file at all; yes when its entry cannot be read, since
// only a pass can tell.
bool is_local_change(SyncEngine& engine, const std::filesystem::path& path);
// The files under the root for which is_local_change says yes; 0 when the entries cannot be read
// (the figure is only shown).
std::uint64_t count_local_changes(SyncEngine& engine);

// "512 bytes", "1.5 KB", "2.0 GB"; the short form drops a trailing ".0" ("2 GB").
std::string size_text(std::uint64_t bytes, bool short_form = false);

}  // namespace tavlin::sync
