// The own signing key: an ECDSA P-256 key used with SHA-256, kept in the credential store as the
// standard base64 of its PKCS#8 document. Here are its storage, its public key record, key id and web
// page link, the exact text signed for a stamp, and signatures in the fixed 64-byte r-then-s form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/encoding.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tavlin::service {

enum class OwnKeyErrorKind { Store, Damaged, NoKey, NotAStampHash };

struct OwnKeyError {
  OwnKeyErrorKind kind = OwnKeyErrorKind::Damaged;
  std::string store_description;  // the credential store's words, for Store
  std::string text() const;
};

template <class T>
using OwnKeyResult = std::expected<T, OwnKeyError>;

struct PublicKeyRecord {
  std::string crv;
  std::string kty;
  std::string x;
  std::string y;
  bool operator==(const PublicKeyRecord&) const = default;
};

using PublicPoint = std::array<std::uint8_t, 65>;  // 0x04, X, Y
using OwnSignature = std::array<std::uint8_t, 64>;  // r, s

// A parsed key pair.
class OwnKeyPair {
 public:
  // Parses a PKCS#8 document of a P-256 key; anything else is Damaged.
  static OwnKeyResult<OwnKeyPair> from_pkcs8(std::span<const std::uint8_t> document);

  const PublicPoint& public_point() const { return public_point_; }
  // ECDSA over SHA-256 of the message's bytes.
  OwnKeyResult<OwnSignature> sign(std::string_view message) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  OwnKeyPair(std::unique_ptr<EVP_PKEY, Free> key, const PublicPoint& point) : key_(std::move(key)), public_point_(point) {}
  std::unique_ptr<EVP_PKEY, Free> key_;
  PublicPoint public_point_;
};

// A new key's PKCS#8 document (138 bytes).
Bytes new_own_key_document();

OwnKeyResult<std::optional<Bytes>> load_own_key(std::string_view service);
OwnKeyResult<void> store_own_key(std::string_view service, std::span<const std::uint8_t> document);
OwnKeyResult<void> delete_own_key(std::string_view service);

PublicKeyRecord public_key_record(const OwnKeyPair& pair);
// {"crv":..,"kty":..,"x":..,"y":..} on one line, the values as they are.
std::string thumbprint_text(const PublicKeyRecord& record);
// SHA-256 of the thumbprint text, 64 lower-case hex digits.
std::string own_key_id(const PublicKeyRecord& record);
// "tavlin-owner-sig-v1:record:" and the record hash in lower case, or NotAStampHash.
OwnKeyResult<std::string> owner_sig_message(std::string_view record_hash);
std::string encode_signature(std::span<const std::uint8_t> signature);
std::string own_key_page_url(std::string_view base_url, const PublicKeyRecord& record);

}  // namespace tavlin::service
