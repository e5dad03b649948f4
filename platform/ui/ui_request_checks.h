// The checks every request to the UI host passes before anything runs: the exact loopback Host
// (against DNS rebinding), the run's secret cookie (compared in constant time), for a POST the own
// Origin and the IPC header, any Origin sent at all being the own one, and a Sec-Fetch-Site, when
// sent, of "same-origin" or "none". The boot address is the one place the cookie is not yet held.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::platform {

struct RequestFacts {
  std::string_view method;
  std::optional<std::string_view> host;
  std::optional<std::string_view> cookie;  // the whole Cookie header
  std::optional<std::string_view> origin;
  std::optional<std::string_view> ipc_header;
  std::optional<std::string_view> fetch_site;
  bool boot = false;  // a request for a one-time boot address
};

struct HostIdentity {
  int port = 0;
  std::string cookie_name;
  std::string secret;
};

// None when the request may go on; otherwise the short reason answered with 403.
std::optional<std::string> refuse_request(const HostIdentity& host, const RequestFacts& request);

// Whether one of the Cookie header's pairs is `name=value`, the value compared in constant time.
bool cookie_matches(std::string_view header, std::string_view name, std::string_view secret);

}  // namespace tavlin::platform
