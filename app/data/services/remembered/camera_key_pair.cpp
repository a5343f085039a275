// SPDX-License-Identifier: MIT
#include "data/services/remembered/camera_key_pair.h"

#include "data/services/remembered/openssl_handles.h"
#include "domain/errors/engine_error.h"
#include "domain/errors/format_error.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace OpenSslHandles;

// Wraps one P-256 private key and turns it into the forms a camera needs: PEM to store, DER for
// the public half, and raw signatures. generate() and fromPem() are the ways in, and both hand a
// non-null key to the private constructor, which takes ownership. The other methods rely on that,
// so a moved-from object must not be used for them.
void CameraKeyPair::KeyFree::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

CameraKeyPair::CameraKeyPair(EVP_PKEY *key)
    : m_key(key)
{
}

CameraKeyPair::CameraKeyPair(CameraKeyPair &&) noexcept = default;
CameraKeyPair &CameraKeyPair::operator=(CameraKeyPair &&) noexcept = default;
CameraKeyPair::~CameraKeyPair() = default;

CameraKeyPair CameraKeyPair::generate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        throw EngineError(QStringLiteral("This system could not make a camera key."));
    return CameraKeyPair(key);
}

CameraKeyPair CameraKeyPair::fromPem(const QByteArray &pem)
{
    // The buffer is read in place, not copied, so `pem` has to outlive the BIO.
    Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key || !isP256(key)) {
        // Still unowned here, so it is freed by hand; freeing null does nothing.
        EVP_PKEY_free(key);
        throw FormatError(QStringLiteral("The stored camera key is not usable."));
    }
    return CameraKeyPair(key);
}

QByteArray CameraKeyPair::toPem() const
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw EngineError(QStringLiteral("The camera key could not be written out."));
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes, because `data` points into memory the BIO frees on return.
    return QByteArray(data, static_cast<qsizetype>(size));
}

QByteArray CameraKeyPair::publicKey() const
{
    // The first call only measures; the second writes and moves `out` past the end, which is why a
    // separate pointer is passed.
    const int size = i2d_PUBKEY(m_key.get(), nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_PUBKEY(m_key.get(), &out);
    return der;
}

QByteArray CameraKeyPair::sign(const QByteArray &message) const
{
    const auto fail = [] { return EngineError(QStringLiteral("The camera could not sign its proof.")); };
    Digest context(EVP_MD_CTX_new());
    size_t size = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    // Without an output buffer this yields the largest size a signature may have; the real call
    // below lowers `size` to the bytes written, since DER length varies.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, bytes, static_cast<size_t>(message.size())) != 1)
        throw fail();
    QByteArray der(static_cast<qsizetype>(size), Qt::Uninitialized);
    auto *derBytes = reinterpret_cast<unsigned char *>(der.data());
    if (EVP_DigestSign(context.get(), derBytes, &size, bytes, static_cast<size_t>(message.size())) != 1)
        throw fail();
    const unsigned char *in = derBytes;
    Signature signature(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(size)));
    if (!signature)
        throw fail();
    QByteArray raw(2 * coordinateSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    // Padding keeps both halves at fixed places, r in bytes 0 to 31 and s in 32 to 63. An r that
    // fits in 31 bytes gets one leading zero; without it s would shift and the signature would not
    // verify.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, coordinateSize) != coordinateSize
        || BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + coordinateSize, coordinateSize) != coordinateSize)
        throw fail();
    return raw;
}
