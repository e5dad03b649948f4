/*
 * Builds a new policy on each call and gives the three framework operations the same label list,
 * so a label added to kWindowLabels gains the three grants at once.
 */
#include "app/program/window_permissions.h"

namespace tavlin::app {

platform::WindowPolicy window_permissions() {
  std::vector<std::string> labels(kWindowLabels.begin(), kWindowLabels.end());
  platform::WindowPolicy policy;
  for (std::string_view operation :
       {platform::kListenOperation, platform::kUnlistenOperation, platform::kOpenUrlOperation})
    policy.grants.push_back({std::string(operation), labels});
  policy.url_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return policy;
}

}  // namespace tavlin::app
