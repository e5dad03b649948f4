/*
 * Turns the stored base64 text into a checked P-256 key pair and derives the public texts and
 * signatures from it. Bytes come from new_own_key_document or load_own_key, and from_pkcs8 must
 * accept them before anything can be signed. The public record taken from the pair feeds the
 * thumbprint text, which in turn feeds both the key id and the page link, so those stay in step.
 * Expected failures return as OwnKeyError; only making a new key throws.
 */
#include "core/service/own_key.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ecdsa.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/sha256.h"
#include "base/text.h"
#include "core/service/credentials.h"

namespace tavlin::service {

namespace {

// Besides an unreadable document, this result also covers OpenSSL steps that fail in from_pkcs8
// and sign.
OwnKeyError damaged() { return {OwnKeyErrorKind::Damaged, {}}; }
OwnKeyError store_failure(const StoreError& e) { return {OwnKeyErrorKind::Store, e.text()}; }

// These deleters let unique_ptr release the OpenSSL handles on every early return and throw; each
// type needs its own matching free function.
struct FreeMdCtx {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FreeDecoder {
  void operator()(OSSL_DECODER_CTX* ctx) const { OSSL_DECODER_CTX_free(ctx); }
};
struct FreeEncoder {
  void operator()(OSSL_ENCODER_CTX* ctx) const { OSSL_ENCODER_CTX_free(ctx); }
};
struct FreePkey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreePkeyCtx {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct FreeSig {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};

// The size of the point cannot tell the curve: secp256k1 also has 32-byte coordinates. The group
// name decides, and both names OpenSSL knows this curve by are accepted. A key without a group
// name, or with one too long for the buffer, is refused.
bool is_p256(EVP_PKEY* key) {
  char group[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) != 1) return false;
  return std::strcmp(group, "prime256v1") == 0 || std::strcmp(group, "P-256") == 0;
}

bool halves_belong_together(EVP_PKEY* key) {
  std::unique_ptr<EVP_PKEY_CTX, FreePkeyCtx> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  return ctx && EVP_PKEY_pairwise_check(ctx.get()) == 1;
}

}  // namespace

std::string OwnKeyError::text() const {
  switch (kind) {
    case OwnKeyErrorKind::Store: return "own key store: " + store_description;
    case OwnKeyErrorKind::Damaged: return "the key kept on this computer is damaged";
    case OwnKeyErrorKind::NoKey: return "there is no key on this computer yet";
    case OwnKeyErrorKind::NotAStampHash: return "that is not a stamp hash";
  }
  // Reached only for a value outside the enumerators; the switch has no default.
  return {};
}

void OwnKeyPair::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

// Parsing, the curve check, the pair check and the export of the point run in this order, and a
// pair is built only after all of them pass. Holding an OwnKeyPair therefore means its point
// matches its private half.
OwnKeyResult<OwnKeyPair> OwnKeyPair::from_pkcs8(std::span<const std::uint8_t> document) {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<OSSL_DECODER_CTX, FreeDecoder> decoder(
      OSSL_DECODER_CTX_new_for_pkey(&raw, "DER", "PrivateKeyInfo", "EC", EVP_PKEY_KEYPAIR, nullptr, nullptr));
  if (!decoder) return std::unexpected(damaged());
  const unsigned char* data = document.data();
  std::size_t left = document.size();
  // The decoder moves data forward and lowers left by what it consumed, so a nonzero left below
  // means extra bytes after the key document.
  int decoded = OSSL_DECODER_from_data(decoder.get(), &data, &left);
  // Ownership is taken before the result is looked at, so a key object is freed on the refusing
  // paths too.
  std::unique_ptr<EVP_PKEY, Free> key(raw);
  if (decoded != 1 || !key || left != 0 || !is_p256(key.get())) return std::unexpected(damaged());
  // A damaged private scalar still parses; its signatures would then fail against its own public record.
  if (!halves_belong_together(key.get())) return std::unexpected(damaged());

  // The record needs the uncompressed point whatever form the document held.
  EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                 OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_UNCOMPRESSED);
  PublicPoint point{};
  std::size_t point_len = 0;
  // An uncompressed point is 1 + 32 + 32 = 65 bytes and starts with 0x04. A compressed one would
  // be 33 bytes and fail here, so public_key_record can cut X and Y at fixed offsets.
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &point_len) != 1 ||
      point_len != point.size() || point[0] != 0x04)
    return std::unexpected(damaged());
  return OwnKeyPair(std::move(key), point);
}

// OpenSSL signs into DER, whose length varies; the result is parsed again and r and s are written
// out at fixed width. ECDSA normally uses a fresh random value per signature, so do not expect
// equal bytes for equal messages.
OwnKeyResult<OwnSignature> OwnKeyPair::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, FreeMdCtx> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1)
    return std::unexpected(damaged());
  const auto* msg = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t der_len = 0;
  // With no output buffer this call only reports the largest possible size. The second call lowers
  // der_len to the real length, which is why the parse below uses der_len and not der.size().
  if (EVP_DigestSign(ctx.get(), nullptr, &der_len, msg, message.size()) != 1) return std::unexpected(damaged());
  Bytes der(der_len);
  if (EVP_DigestSign(ctx.get(), der.data(), &der_len, msg, message.size()) != 1) return std::unexpected(damaged());
  // d2i_ECDSA_SIG advances the pointer it is given, so it gets a separate one.
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, FreeSig> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_len)));
  if (!sig) return std::unexpected(damaged());
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  // r and s are borrowed from sig and must not be freed or used after it.
  ECDSA_SIG_get0(sig.get(), &r, &s);
  OwnSignature out{};
  // Left-padding keeps s at offset 32. An r with a zero top byte needs only 31 bytes as a number;
  // it is written as one zero byte and those 31.
  if (BN_bn2binpad(r, out.data(), 32) != 32 || BN_bn2binpad(s, out.data() + 32, 32) != 32)
    return std::unexpected(damaged());
  return out;
}

Bytes new_own_key_document() {
  std::unique_ptr<EVP_PKEY, FreePkey> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) throw std::runtime_error("cannot make a new P-256 key");
  std::unique_ptr<OSSL_ENCODER_CTX, FreeEncoder> encoder(
      OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo", nullptr));
  unsigned char* data = nullptr;
  std::size_t len = 0;
  if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &len) != 1 || !data)
    throw std::runtime_error("cannot write the new key");
  Bytes document(data, data + len);
  // The encoder allocated this buffer and it holds the private key, so it is wiped as it is freed,
  // after the copy is made.
  OPENSSL_clear_free(data, len);
  return document;
}

// An empty optional means the store holds no key, which is not an error. The bytes returned are
// only base64-decoded; whether they form a usable key is settled by from_pkcs8.
OwnKeyResult<std::optional<Bytes>> load_own_key(std::string_view service) {
  auto stored = read_own_stamp_key(service);
  if (!stored) return std::unexpected(store_failure(stored.error()));
  if (!*stored) return std::optional<Bytes>();
  std::string text = trim_unicode(**stored);
  auto bytes = base64_decode(text);
  if (!bytes) return std::unexpected(damaged());
  return std::optional<Bytes>(std::move(*bytes));
}

OwnKeyResult<void> store_own_key(std::string_view service, std::span<const std::uint8_t> document) {
  auto done = write_own_stamp_key(service, base64_encode(document));
  if (!done) return std::unexpected(store_failure(done.error()));
  return {};
}

OwnKeyResult<void> delete_own_key(std::string_view service) {
  auto done = delete_own_stamp_key(service);
  if (!done) return std::unexpected(store_failure(done.error()));
  return {};
}

PublicKeyRecord public_key_record(const OwnKeyPair& pair) {
  const PublicPoint& point = pair.public_point();
  std::span<const std::uint8_t> all(point);
  // Byte 0 is the 0x04 marker, X is bytes 1 to 32 and Y is bytes 33 to 64. Leading zeros stay, so
  // both coordinates are always encoded from 32 bytes.
  return {"P-256", "EC", base64url_encode(all.subspan(1, 32)), base64url_encode(all.subspan(33, 32))};
}

// The member order and the lack of spaces are part of the hashed text, so changing either changes
// every key id. Values are not escaped, which suits the fixed names and base64url texts of
// public_key_record.
std::string thumbprint_text(const PublicKeyRecord& record) {
  return R"({"crv":")" + record.crv + R"(","kty":")" + record.kty + R"(","x":")" + record.x + R"(","y":")" +
         record.y + R"("})";
}

std::string own_key_id(const PublicKeyRecord& record) { return sha256_hex(std::string_view(thumbprint_text(record))); }

OwnKeyResult<std::string> owner_sig_message(std::string_view record_hash) {
  // Trimming and lowering come before the check, so the same hash in upper case or with outer
  // spaces gives the same signed text. A hash of 63 digits, or one with a "g" in it, is refused.
  const std::string hash = lower_ascii(trim_unicode(record_hash));
  bool hex = hash.size() == 64 &&
             std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!hex) return std::unexpected(OwnKeyError{OwnKeyErrorKind::NotAStampHash, {}});
  return "tavlin-owner-sig-v1:record:" + hash;
}

std::string encode_signature(std::span<const std::uint8_t> signature) { return base64url_encode(signature); }

std::string own_key_page_url(std::string_view base_url, const PublicKeyRecord& record) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  std::string thumbprint = thumbprint_text(record);
  // The link carries the whole public record, not just its id. Trailing slashes of the base are
  // dropped first, so "base//" gives "base/files/".
  return std::string(base_url) + "/files/?act=own-key&key=" + base64url_encode(as_bytes(thumbprint));
}

}  // namespace tavlin::service
