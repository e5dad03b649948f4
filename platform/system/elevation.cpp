#include "platform/system/elevation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tavlin::platform {

namespace {

std::atomic<bool>& elevated_flag() {
  static std::atomic<bool> flag = [] {
    const char* value = std::getenv(kElevatedEnvVar);
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return flag;
}

}  // namespace

bool is_elevated() { return elevated_flag().load(); }
void set_elevated(bool elevated) { elevated_flag().store(elevated); }
bool is_user_an_admin() { return is_elevated(); }

}  // namespace tavlin::platform
