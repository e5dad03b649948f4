// The permission policy of page calls to the framework's own operations: which window labels may
// use which operation, and the URL patterns the opener allows. Own commands are not in it. A
// pattern's "*" stands for any run of characters, "/" included; everything else matches itself.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

// The framework operations the UI host offers to pages.
inline constexpr std::string_view kListenOperation = "event:listen";
inline constexpr std::string_view kUnlistenOperation = "event:unlisten";
inline constexpr std::string_view kOpenUrlOperation = "opener:open_url";
// The host script's report that the page lost the focus.
inline constexpr std::string_view kBlurOperation = "window:blur";

struct PermissionGrant {
  std::string operation;
  std::vector<std::string> windows;  // labels, matched whole and exactly
};

struct WindowPolicy {
  std::vector<PermissionGrant> grants;
  std::vector<std::string> url_allow;
  std::vector<std::string> url_deny;

  // Only the program's own pages are ever granted anything.
  bool allows(std::string_view operation, std::string_view window_label, bool own_page) const;
  bool url_allowed(std::string_view url) const;
};

bool wildcard_match(std::string_view pattern, std::string_view text);

// The refusal a page sees for an operation the policy does not grant.
std::string not_allowed_text(std::string_view operation);

}  // namespace tavlin::platform
