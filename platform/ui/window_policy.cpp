/*
 * Decides from plain lists whether a window may use an operation and whether a URL may be opened.
 * Both refuse by default: something must grant the request, and for URLs a deny match overrides an
 * allow match.
 */
#include "platform/ui/window_policy.h"

#include <algorithm>

namespace tavlin::platform {

bool WindowPolicy::allows(std::string_view operation, std::string_view window_label, bool own_page) const {
  if (!own_page) return false;
  return std::ranges::any_of(grants, [&](const PermissionGrant& g) {
    return g.operation == operation && std::ranges::find(g.windows, window_label) != g.windows.end();
  });
}

bool WindowPolicy::url_allowed(std::string_view url) const {
  auto matches = [&](const std::string& p) { return wildcard_match(p, url); };
  return std::ranges::any_of(url_allow, matches) && !std::ranges::any_of(url_deny, matches);
}

// Greedy matching with one back-track point: linear in practice, never exponential.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "*" in the pattern is a wildcard even where the
    // text has a "*" too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries. For "a*bc" and "abbc", the "c"
      // fails at the second "b"; the star takes the first "b" and "bc" then matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view operation) {
  return std::string(operation) + " is not allowed";
}

}  // namespace tavlin::platform
