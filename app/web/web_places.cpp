/*
 * Opens pages of the web site in the browser, building each address from the base held in the
 * application state. The opener's result is returned unchanged; a record id that yields no link
 * returns the kNoStampPage text without opening anything.
 */
#include "app/web/web_places.h"

#include "app/web/web_links.h"
#include "platform/shell/opener.h"

namespace tavlin::app {

OpenResult open_in_browser(std::string_view url) { return platform::open_url(url); }

OpenResult open_place_page(const AppState& state, const std::optional<std::string>& place) {
  return open_in_browser(place_page_link(state.web_base_url, place));
}

OpenResult open_stamp_page(const AppState& state, std::string_view record_id) {
  auto link = stamp_page_link(state.web_base_url, record_id);
  if (!link) return std::unexpected(std::string(kNoStampPage));
  return open_in_browser(*link);
}

OpenResult open_credits_in_browser(const AppState& state) {
  return open_in_browser(credits_page_link(state.web_base_url));
}

}  // namespace tavlin::app
