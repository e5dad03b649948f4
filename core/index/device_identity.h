// This computer's identity as the service knows it: a device id kept in the file "device-id" in the
// data folder (made once, then kept), and the device name, read from the computer's name each time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::index {

struct DeviceIdentity {
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
};

// Never fails; either part may be absent.
DeviceIdentity device_identity(const std::filesystem::path& data_folder);
// The stored id as written there (any standard UUID form), else a new lower-case v4 id once it is
// stored; none when it could not be stored.
std::optional<std::string> device_id_in(const std::filesystem::path& data_folder);
// The computer's name (COMPUTERNAME, else the host name), cleaned; none when nothing is left.
std::optional<std::string> device_name_from_env();
// The cleaning: controls become spaces, white space runs one space, the first 80 characters, trimmed.
std::optional<std::string> clean_device_name(std::string_view name);

}  // namespace tavlin::index
