// SPDX-License-Identifier: MIT
#include "data/services/remembered/camera_key_proof.h"

#include "data/services/remembered/openssl_handles.h"

#include <openssl/bn.h>
#include <openssl/x509.h>

namespace {

using namespace OpenSslHandles;

// Checks a camera's signature over a message built from a nonce, a fingerprint and an origin.
// verify() parses the key here, has derSignature() turn the raw signature into DER, and only then
// lets OpenSSL compare; a failure at any step gives false. isUsablePublicKey() applies the same
// parsing, so a key it accepts is one verify() can read.
Key readPublicKey(const QByteArray &der)
{
    const auto *start = reinterpret_cast<const unsigned char *>(der.constData());
    const unsigned char *end = start;
    Key key(d2i_PUBKEY(nullptr, &end, static_cast<long>(der.size())));
    // Parsing moves `end` past what it read, so any trailing bytes make the key unusable.
    if (!key || end != start + der.size())
        return nullptr;
    if (!isP256(key.get()))
        return nullptr;
    return key;
}

// Browsers sign in r‖s; OpenSSL verifies DER.
QByteArray derSignature(const QByteArray &raw)
{
    if (raw.size() != 2 * coordinateSize)
        return {};
    Signature signature(ECDSA_SIG_new());
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    BIGNUM *r = BN_bin2bn(bytes, coordinateSize, nullptr);
    BIGNUM *s = BN_bin2bn(bytes + coordinateSize, coordinateSize, nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds; on every path into this block they
    // are still ours to free.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    const int size = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_ECDSA_SIG(signature.get(), &out);
    return der;
}

} // namespace

QByteArray CameraKeyProof::signedBytes(
    const QByteArray &nonce, const QString &receiverFingerprint, const QString &origin)
{
    // Signer and verifier need identical bytes, so changing the prefix, the order or a separator
    // invalidates proofs made the other way.
    return QByteArrayLiteral("kestrova-remembered-camera-v1\n") + nonce + '\n' + receiverFingerprint.toUtf8() + '\n'
        + origin.toUtf8();
}

bool CameraKeyProof::isUsablePublicKey(const QByteArray &publicKey)
{
    return readPublicKey(publicKey) != nullptr;
}

bool CameraKeyProof::verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    const Key key = readPublicKey(publicKey);
    const QByteArray der = derSignature(signature);
    if (!key || der.isEmpty())
        return false;
    Digest context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL can return a negative value on error, which would count as
    // true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(der.constData()),
               static_cast<size_t>(der.size()), reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}
