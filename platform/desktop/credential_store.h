// The credential store: secrets kept by the desktop's Secret Service (through libsecret), each entry
// addressed by a service name and an entry name and holding one text. A missing entry is an answer,
// not a failure. Secrets are never logged, and errors describe only what failed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::platform {

struct CredentialError {
  std::string description;
  const std::string& text() const { return description; }
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

// The entry's text, or none when there is no such entry.
CredentialResult<std::optional<std::string>> read_credential(std::string_view service, std::string_view entry);
// Creates the entry or replaces its text. A text holding a NUL cannot be kept and is refused.
CredentialResult<void> write_credential(std::string_view service, std::string_view entry, std::string_view secret);
// Removes the entry; done also when there was none.
CredentialResult<void> delete_credential(std::string_view service, std::string_view entry);

}  // namespace tavlin::platform
