/*
 * Keeps, reads and removes secrets through libsecret's blocking calls, which find an entry by its
 * service and entry attributes under one schema. Each function copies its string views first,
 * because libsecret takes NUL-terminated strings. A GError that comes back is handed to
 * store_error, which turns it into a CredentialError and frees it.
 */
#include "platform/desktop/credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace tavlin::platform {

namespace {

// The attribute names must match those passed in the calls below, and the null name ends the list.
// The schema is static, so the returned pointer stays valid.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "tavlin.platform.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

struct FreeError {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorHolder = std::unique_ptr<GError, FreeError>;

// libsecret wipes the memory of a secret it hands out when it is freed this way.
struct FreeSecret {
  void operator()(gchar* p) const { secret_password_free(p); }
};

// Takes ownership of raw, which may be null, as when a store reports failure without an error. The
// message is copied before the error is freed.
CredentialError store_error(const char* what, GError* raw) {
  ErrorHolder error(raw);
  std::string description = std::string(what) + ": ";
  description += error && error->message ? error->message : "the secret service failed";
  return {description};
}

}  // namespace

CredentialResult<std::optional<std::string>> read_credential(std::string_view service, std::string_view entry) {
  std::string s(service), e(entry);
  GError* error = nullptr;
  // The attributes go in as name and value pairs closed by a null pointer; without it the call
  // would read past its arguments.
  std::unique_ptr<gchar, FreeSecret> secret(secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                                                         "entry", e.c_str(), nullptr));
  if (error) return std::unexpected(store_error("cannot read the entry", error));
  // Null without an error means that no entry matched.
  if (!secret) return std::optional<std::string>();
  return std::optional<std::string>(std::string(secret.get()));
}

CredentialResult<void> write_credential(std::string_view service, std::string_view entry, std::string_view secret) {
  // value.c_str() would end at the first NUL, so "a\0b" would be kept as "a" with no error.
  if (secret.find('\0') != std::string_view::npos)
    return std::unexpected(CredentialError{"cannot keep the entry: the text holds a NUL character"});
  std::string s(service), e(entry), value(secret);
  // A readable name for the stored item; lookups go by the two attributes and not by this.
  std::string label = s + " " + e;
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                               nullptr, &error, "service", s.c_str(), "entry", e.c_str(), nullptr);
  // Our own copy of the secret is wiped before it is released.
  std::fill(value.begin(), value.end(), '\0');
  if (error || !stored) return std::unexpected(store_error("cannot keep the entry", error));
  return {};
}

CredentialResult<void> delete_credential(std::string_view service, std::string_view entry) {
  std::string s(service), e(entry);
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove.
  (void)secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "entry", e.c_str(), nullptr);
  if (error) return std::unexpected(store_error("cannot remove the entry", error));
  return {};
}

}  // namespace tavlin::platform
