// A reply body as the service client reads a success: made valid UTF-8, then parsed with the depth
// bound, which must hold. A refusal's body is read for its message too, as every call does with one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "core/service/service_error.h"
#include "json_depth.h"
#include "platform/system/bounded_json.h"

inline std::string reply_body(const std::uint8_t* data, std::size_t size) {
  return tavlin::utf8_lossy({reinterpret_cast<const char*>(data), size});
}

inline nlohmann::json reply_json(const std::string& body) {
  (void)tavlin::service::service_error_message(409, body).text();
  nlohmann::json value = tavlin::platform::parse_json_bounded(body);
  check_depth_bound(value);
  return value;
}
