/*
 * Decides from a request's facts alone whether it may run. refuse_request goes through its checks
 * in order and returns the reason of the first that fails, or nullopt when all pass;
 * cookie_matches does the last one.
 */
#include "platform/ui/ui_request_checks.h"

#include <openssl/crypto.h>

namespace tavlin::platform {

// Goes on after a pair that does not fit, so in "k=old; k=secret" the second one still counts.
bool cookie_matches(std::string_view header, std::string_view name, std::string_view secret) {
  bool found = false;
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(pos, end - pos);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      std::string_view value = pair.substr(eq + 1);
      // The sizes are compared first because CRYPTO_memcmp reads secret.size() bytes from both
      // sides.
      if (value.size() == secret.size() && CRYPTO_memcmp(value.data(), secret.data(), secret.size()) == 0)
        found = true;
    }
    pos = end + 1;
  }
  return found;
}

std::optional<std::string> refuse_request(const HostIdentity& host, const RequestFacts& request) {
  const std::string authority = "127.0.0.1:" + std::to_string(host.port);
  const std::string origin = "http://" + authority;
  if (request.host != authority) return "wrong host";
  if (request.fetch_site && *request.fetch_site != "same-origin" && *request.fetch_site != "none")
    return "cross-site request";
  if (request.origin && *request.origin != origin) return "foreign origin";
  if (request.method == "POST") {
    if (!request.origin) return "missing origin";
    if (request.ipc_header != "1") return "missing IPC header";
  }
  // A boot request comes before the browser has the cookie, so it skips this check but none of
  // those above.
  if (!request.boot && (!request.cookie || !cookie_matches(*request.cookie, host.cookie_name, host.secret)))
    return "missing or wrong cookie";
  return std::nullopt;
}

}  // namespace tavlin::platform
