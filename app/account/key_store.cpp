/*
 * Implements KeyStore over the credential calls of the service layer, with each object tied to one
 * service name given at construction. The current key and the key waiting to be turned off go
 * through separate calls under that name, so replacing or removing one is a separate step from the
 * other.
 */
#include "app/account/key_store.h"


#include "app/state/output_lines.h"
#include "core/app_identity.h"
#include "core/service/credentials.h"

namespace tavlin::app {

namespace {

class CredentialKeyStore final : public KeyStore {
 public:
  explicit CredentialKeyStore(std::string service) : service_(std::move(service)) {}

  std::optional<std::string> load_key() override {
    auto read = service::read_install_credential(service_);
    // The result has two layers, a failed read outside and an absent key inside. Both come out as
    // none, so a caller can't tell them apart.
    return read ? std::move(*read) : std::nullopt;
  }
  std::expected<void, std::string> save_key(std::string_view key) override {
    auto written = service::write_install_credential(service_, key);
    if (written) return {};
    print_err("sign_in: could not keep the key in the keychain: " + written.error().text());
    return std::unexpected(written.error().text());
  }
  // Decided by comparing names alone, so a store opened under another name answers false.
  bool is_app_identity() const override { return service_ == kAppIdentifier; }
  void remove_key() override {
    // There is no result to return, so the printed line is the one trace of a failed removal.
    if (auto removed = service::delete_install_credential(service_); !removed) {
      print_err("sign_out: could not remove the key from the keychain: " + removed.error().text());
    }
  }
  std::optional<std::string> load_pending_key() override {
    auto read = service::read_revoke_pending(service_);
    return read ? std::move(*read) : std::nullopt;
  }
  std::expected<void, std::string> keep_pending_key(std::string_view key) override {
    auto written = service::write_revoke_pending(service_, key);
    if (written) return {};
    print_err("sign_out: could not keep the key to turn off later: " + written.error().text());
    return std::unexpected(written.error().text());
  }
  void remove_pending_key() override { (void)service::delete_revoke_pending(service_); }

 private:
  std::string service_;
};

}  // namespace

std::shared_ptr<KeyStore> key_store() { return key_store_named(process_identity().credential_service); }

std::shared_ptr<KeyStore> key_store_named(std::string service) {
  return std::make_shared<CredentialKeyStore>(std::move(service));
}

}  // namespace tavlin::app
