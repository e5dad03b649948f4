// What a benchmark does with a printed address: reads it from the child's output, splits it into
// origin and path, and follows a window's one-time boot address to its cookie and page.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include <httplib.h>

#include "testing/spawned_child.h"

namespace tavlin::bench {

// The rest of the child's first output line that starts with the prefix.
inline std::string after_prefix(testing::SpawnedChild& child, const std::string& prefix,
                                std::chrono::seconds limit) {
  for (;;) {
    auto line = child.read_line(limit);
    if (!line) throw std::runtime_error("no line starting " + prefix);
    if (line->starts_with(prefix)) return line->substr(prefix.size());
  }
}

struct SplitAddress {
  std::string origin;  // scheme, host and port
  std::string path;
};

inline SplitAddress split_address(const std::string& address) {
  const auto path_start = address.find('/', address.find("//") + 2);
  return {address.substr(0, path_start), address.substr(path_start)};
}

struct Booted {
  std::string cookie;  // name and value only
  std::string page;  // the path the boot address sends to
};

inline Booted follow_boot(httplib::Client& client, const std::string& path) {
  auto boot = client.Get(path);
  if (!boot || boot->status != 303) throw std::runtime_error("boot address refused");
  const std::string cookie = boot->get_header_value("Set-Cookie");
  return {cookie.substr(0, cookie.find(';')), boot->get_header_value("Location")};
}

}  // namespace tavlin::bench
