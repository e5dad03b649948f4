#include "core/index/device_identity.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/random.h"
#include "base/text.h"
#include "platform/system/environment.h"

namespace tavlin::index {
namespace {

constexpr std::string_view kDeviceIdFile = "device-id";
constexpr std::size_t kDeviceNameLimit = 80;

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool write_whole(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

}  // namespace

DeviceIdentity device_identity(const std::filesystem::path& data_folder) {
  return DeviceIdentity{device_id_in(data_folder), device_name_from_env()};
}

std::optional<std::string> device_id_in(const std::filesystem::path& data_folder) {
  const auto file = data_folder / kDeviceIdFile;
  if (const auto stored = read_whole(file); stored && is_valid_utf8(*stored)) {
    std::string trimmed = trim_unicode(*stored);
    if (parse_uuid(trimmed)) return trimmed;
  }
  std::string fresh = uuid_v4();
  std::error_code error;
  std::filesystem::create_directories(data_folder, error);
  if (error || !write_whole(file, fresh)) return std::nullopt;
  return fresh;
}

std::optional<std::string> device_name_from_env() {
  const auto name = platform::env_var("COMPUTERNAME");
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  return clean_device_name(*name);
}

std::optional<std::string> clean_device_name(std::string_view name) {
  std::u32string joined;
  bool gap = false;
  for_each_code_point(name, [&](char32_t c) {
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    if (control || is_unicode_space(c)) {
      gap = !joined.empty();
      return;
    }
    if (gap) joined.push_back(U' ');
    gap = false;
    joined.push_back(c);
  });
  if (joined.size() > kDeviceNameLimit) joined.resize(kDeviceNameLimit);
  while (!joined.empty() && joined.back() == U' ') joined.pop_back();
  if (joined.empty()) return std::nullopt;
  std::string out;
  for (const char32_t c : joined) append_utf8(out, c);
  return out;
}

}  // namespace tavlin::index
