// SPDX-License-Identifier: MIT
#pragma once

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

// Owners of the OpenSSL handles a camera key's proof goes through, and the
// one curve it is made on.
namespace OpenSslHandles {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct SignatureFree {
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;
using Signature = std::unique_ptr<ECDSA_SIG, SignatureFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// r and s of a P-256 signature, each in its raw form.
inline constexpr int coordinateSize = 32;

inline bool isP256(EVP_PKEY *key)
{
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1
        && std::strcmp(group, "prime256v1") == 0;
}

} // namespace OpenSslHandles
