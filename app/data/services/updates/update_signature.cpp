// SPDX-License-Identifier: MIT
#include "data/services/updates/update_signature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Checks a detached Ed25519 signature through OpenSSL's EVP calls. The two deleters let unique_ptr
// free the key and the context on whichever return is taken.
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool UpdateSignature::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // A key or signature of another length, an empty one included, ends here before OpenSSL reads
    // its bytes.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char *>(publicKey.constData()), static_cast<size_t>(publicKey.size())));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 hashes internally: no digest is named, and the message goes in whole.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means the signature matches. A mismatch gives 0 and other errors may give a negative
    // value, which a plain truth test would accept.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}
