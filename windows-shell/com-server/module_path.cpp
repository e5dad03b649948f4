#include "windows-shell/com-server/module_path.h"

#include <dlfcn.h>

#include <filesystem>

#include "base/utf8.h"

namespace tavlin::shell {

std::optional<std::string> own_module_path(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::nullopt;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(info.dli_fname, ec);
  if (ec) return std::nullopt;
  return utf8_lossy(absolute.string());
}

}  // namespace tavlin::shell
