// libFuzzer target of the desktop.ini codec: any file's bytes decode to text, and every edit of that
// text ends, and what it writes reads back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/looks/desktop_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavlin::app;
  const std::string text = decode_ini_text(std::span<const std::uint8_t>(data, size));
  (void)has_folder_type(text);
  const std::string with_columns = add_columns_lines(text);
  (void)remove_columns_lines(with_columns);
  (void)remove_columns_lines(text);
  const std::string with_icon = add_icon_lines(text, "/data/orvik-folder.ico");
  if (decode_ini_text(encode_utf16_with_bom(with_icon)) != with_icon) std::abort();
  return 0;
}
