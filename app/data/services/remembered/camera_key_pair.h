// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// A desktop camera's own key for a receiver that remembers it: made once,
// kept in its settings as PEM, and used to sign the receiver's nonces in the
// form a browser would (raw r‖s), so the receiver checks both alike.
class CameraKeyPair {
public:
    // A fresh P-256 key. Throws EngineError if the system cannot make one.
    static CameraKeyPair generate();
    // Throws FormatError when `pem` holds no P-256 private key.
    static CameraKeyPair fromPem(const QByteArray &pem);

    CameraKeyPair(CameraKeyPair &&) noexcept;
    CameraKeyPair &operator=(CameraKeyPair &&) noexcept;
    ~CameraKeyPair();

    // The private key: a secret, for the owner-only settings and nowhere else.
    QByteArray toPem() const;
    // The DER SubjectPublicKeyInfo the receiver keeps.
    QByteArray publicKey() const;
    // 64 bytes, r‖s. Throws EngineError if signing fails.
    QByteArray sign(const QByteArray &message) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY *key) const;
    };
    explicit CameraKeyPair(EVP_PKEY *key);

    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
};
