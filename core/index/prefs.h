// Preferences: text pairs in the index's prefs table. Switches are "1" and "0", numbers decimal
// text; an absent key means whatever its reader decides. Nothing is cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/index/index_db.h"

namespace tavlin::index {

// None when the key was never written.
IndexResult<std::optional<std::string>> pref_get(const Connection& db, std::string_view key);
IndexResult<void> pref_set(const Connection& db, std::string_view key, std::string_view value);

// A bandwidth limit as stored or as a page sends it: 1 to 4,294,967,295 (an optional "+", digits,
// white space around), else none; "", "none", "no limit" and 0 are none.
std::optional<std::uint32_t> parse_limit_kbps(std::string_view text);

// Stores the service's actor identifier of this installation. When it is new or differs (byte for
// byte) from the stored one, every own version sent under the earlier actor goes back into the send
// queue. Answers whether anything changed.
IndexResult<bool> set_install_actor(const Connection& db, std::string_view actor_id);

}  // namespace tavlin::index
