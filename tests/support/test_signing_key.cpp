// SPDX-License-Identifier: MIT
#include "support/test_signing_key.h"

#include <openssl/evp.h>

#include <stdexcept>

// Holds a freshly generated Ed25519 key behind a type the header only declares, which keeps
// OpenSSL out of the header. The constructor throws when no key could be made, so publicKey and
// sign can count on one; it is freed with the owning object.
struct TestSigningKey::Key {
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigningKey::TestSigningKey() : m_key(std::make_unique<Key>())
{
    m_key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!m_key->pkey)
        throw std::runtime_error("no Ed25519 key");
}

// Defaulted here, where Key is complete, because unique_ptr must be able to delete it.
TestSigningKey::~TestSigningKey() = default;

QByteArray TestSigningKey::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(m_key->pkey, reinterpret_cast<unsigned char *>(raw.data()), &length);
    return raw;
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest is named and the message is signed in one call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->pkey);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
        reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}
