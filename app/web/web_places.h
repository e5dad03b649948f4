// Opening the user's web pages in the default browser through the system's opener. Each answers
// nothing, or the error text of a handler that could not be started; none waits for the browser.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace tavlin::app {

using OpenResult = std::expected<void, std::string>;

inline constexpr std::string_view kNoStampPage = "That stamp has no page to open.";

OpenResult open_in_browser(std::string_view url);
// The files page for no place, an empty place or "files"; otherwise the place's page.
OpenResult open_place_page(const AppState& state, const std::optional<std::string>& place);
// A stamp's proof page; a record id that names none is refused before anything opens.
OpenResult open_stamp_page(const AppState& state, std::string_view record_id);
OpenResult open_credits_in_browser(const AppState& state);

}  // namespace tavlin::app
