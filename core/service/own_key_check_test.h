// For the own-key tests: a fixed-form signature checked against a public key record with OpenSSL,
// as the service would check it.
#pragma once

#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <string_view>

#include "core/service/own_key.h"

namespace tavlin::service::test {

// Rebuilds the public key from the record's x and y alone, so it also proves that the record
// describes the signing key. The fixed-form signature is turned back into DER, which is what
// OpenSSL verifies.
inline bool verifies(const PublicKeyRecord& record, std::string_view message, const OwnSignature& signature) {
  auto x = base64url_decode(record.x);
  auto y = base64url_decode(record.y);
  // The length check keeps the point at exactly 65 bytes, with Y starting at byte 33.
  if (!x || !y || x->size() != 32 || y->size() != 32) return false;
  Bytes point{0x04};
  point.insert(point.end(), x->begin(), x->end());
  point.insert(point.end(), y->begin(), y->end());

  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0);
  // The builder keeps a pointer to the point's bytes, so point must stay unchanged until the
  // parameters are made.
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  bool built = EVP_PKEY_fromdata_init(from) == 1 && EVP_PKEY_fromdata(from, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;

  ECDSA_SIG* sig = ECDSA_SIG_new();
  // The signature takes ownership of both numbers, so only sig is freed below.
  ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  // Given a null pointer, the encoder allocates the buffer itself; it is released with
  // OPENSSL_free.
  int der_len = i2d_ECDSA_SIG(sig, &der);

  EVP_MD_CTX* md = EVP_MD_CTX_new();
  // Testing built first keeps a key that was never made out of the verification.
  bool ok = built && der_len > 0 && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(md, der, static_cast<std::size_t>(der_len),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(md);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(from);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return ok;
}

}  // namespace tavlin::service::test
