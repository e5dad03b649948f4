// A loopback port that nothing serves while the test runs: bound by the test but never listening,
// so every connection to it is refused at once, and no other test can take the port meanwhile.
#pragma once

#include <cstdint>
#include <string>

namespace tavlin::testing {

class UnservedPort {
 public:
  UnservedPort();
  ~UnservedPort();
  UnservedPort(const UnservedPort&) = delete;
  UnservedPort& operator=(const UnservedPort&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tavlin::testing
