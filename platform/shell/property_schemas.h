// The property system's schema registration (PSRegisterPropertySchema, PSUnregisterPropertySchema):
// the registered schema files are one list under the platform root. Answers are HRESULTs: writing
// the list needs the elevated flag (0x80070005 without), a path that is not a readable regular file
// answers 0x80070002, and 0 is success. Nothing on Linux reads the list but the tools that show it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::platform {

inline constexpr std::int32_t kSchemaAccessDenied = static_cast<std::int32_t>(0x80070005u);
inline constexpr std::int32_t kSchemaFileNotFound = static_cast<std::int32_t>(0x80070002u);
inline constexpr std::int32_t kSchemaWriteFailed = static_cast<std::int32_t>(0x8007001Du);

std::int32_t register_property_schema(const std::filesystem::path& schema);
std::int32_t unregister_property_schema(const std::filesystem::path& schema);
// The registered schema paths in the order registered; none when the list cannot be read.
std::vector<std::string> registered_property_schemas();

}  // namespace tavlin::platform
