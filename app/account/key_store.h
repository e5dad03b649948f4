// The only reader and writer of this computer's key for the service and of the key waiting to be
// turned off, both in the credential store under the program's credential service name. Failures
// print their line and never stop the caller; the writers also say whether they worked, for the
// words the person reads.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavlin::app {

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // None when missing or unreadable.
  virtual std::optional<std::string> load_key() = 0;
  virtual std::expected<void, std::string> save_key(std::string_view key) = 0;
  // Whether the store is the program's own; a store under another name (a test build) is not.
  virtual bool is_app_identity() const = 0;
  virtual void remove_key() = 0;
  virtual std::optional<std::string> load_pending_key() = 0;
  // Replaces any key kept before.
  virtual std::expected<void, std::string> keep_pending_key(std::string_view key) = 0;
  // Failures are ignored.
  virtual void remove_pending_key() = 0;
};

// The store under the process's credential service name.
std::shared_ptr<KeyStore> key_store();
// The store under another service name.
std::shared_ptr<KeyStore> key_store_named(std::string service);

}  // namespace tavlin::app
