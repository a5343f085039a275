// SPDX-License-Identifier: MIT
#include "data/platform/camera_page_certificate.h"

#include "data/platform/file_system_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

// Keeps a self-signed certificate and its private key as two PEM files and hands them out as Qt
// objects. Loading reads both files and checks them as a pair; if that fails for whatever reason,
// a new pair is made with OpenSSL, stored, and put through the same check. The check also extracts
// the public key's DER encoding, from which the key hash is later computed. Problems with stored
// files lead to a new pair, while failing to make, store or parse one throws FileSystemError.
Q_LOGGING_CATEGORY(lcCertificate, "kestrova.certificate", QtInfoMsg)

constexpr auto certificateFile = "certificate.pem";
constexpr auto keyFile = "key.pem";
// Long arithmetic, as the products with day counts go to OpenSSL as seconds.
constexpr long secondsPerDay = 24L * 60 * 60;

// The free function is part of the type, so the handles below store no deleter, and an early
// return releases whatever was already made.
template <auto Free> struct OpenSslDeleter {
    template <typename T> void operator()(T *handle) const { Free(handle); }
};
using Bio = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Key = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>>;
using BigNumber = std::unique_ptr<BIGNUM, OpenSslDeleter<BN_free>>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied before the BIO is freed.
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

QByteArray spkiDer(X509 *certificate)
{
    unsigned char *der = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself, so it must be released with
    // OPENSSL_free once copied.
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (size <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return bytes;
}

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself. The "hash" value of the
    // subject key identifier is computed from this subject's public key, so the key must be set
    // before that extension is added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the local handle still frees its own; -1 appends at the end.
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

struct Made {
    QByteArray certificatePem;
    QByteArray keyPem;
};

// A self-signed leaf for TLS servers. The names only have to be well formed:
// the page is reached by a bare address that changes with the network, so a
// browser always asks the user once, and the fingerprint is what they check.
std::optional<Made> makeCertificate()
{
    // An elliptic curve key; loadOrCreate() parses it as QSsl::Ec, so the two must change
    // together.
    const Key key(EVP_EC_gen("P-256"));
    Certificate certificate(X509_new());
    if (!key || !certificate)
        return std::nullopt;
    unsigned char serialBytes[16];
    if (RAND_bytes(serialBytes, sizeof serialBytes) != 1)
        return std::nullopt;
    // Clears the sign bit of the first byte: 0xff becomes 0x7f. The number is read with the
    // highest byte first, so this is its top bit.
    serialBytes[0] &= 0x7f; // a positive serial
    const BigNumber serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
    // Points into the certificate, which keeps ownership, so the name must not be freed.
    X509_NAME *name = X509_get_subject_name(certificate.get());
    // The chain stops at the first failure and its order matters: the subject is filled in before
    // it is copied as issuer, the public key is set before the key identifier is derived from it,
    // and signing comes last because the signature covers everything before it. Version 2 means
    // X.509 v3, as the field counts from zero; extensions need v3.
    const bool built = serial && X509_set_version(certificate.get(), 2) == 1
        && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr
        // An hour back, for a phone whose clock runs a little behind.
        && X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60L * 60) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(certificate.get()), CameraPageCertificate::validDays * secondsPerDay)
            != nullptr
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
               reinterpret_cast<const unsigned char *>("Kestrova receiver"), -1, -1, 0)
            == 1
        && X509_NAME_add_entry_by_txt(
               name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Kestrova"), -1, -1, 0)
            == 1
        && X509_set_issuer_name(certificate.get(), name) == 1 && X509_set_pubkey(certificate.get(), key.get()) == 1
        && addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE")
        && addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature")
        && addExtension(certificate.get(), NID_ext_key_usage, "serverAuth")
        && addExtension(certificate.get(), NID_subject_alt_name, "DNS:kestrova.local")
        && addExtension(certificate.get(), NID_subject_key_identifier, "hash")
        && X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    if (!built)
        return std::nullopt;

    // Both texts are completed in memory, so a failure here leaves the stored files untouched. The
    // key is written without a passphrase, so loading it needs no prompt.
    const Bio certificateOut(BIO_new(BIO_s_mem()));
    const Bio keyOut(BIO_new(BIO_s_mem()));
    if (!certificateOut || !keyOut || PEM_write_bio_X509(certificateOut.get(), certificate.get()) != 1
        || PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return Made { bioBytes(certificateOut.get()), bioBytes(keyOut.get()) };
}

struct Checked {
    QByteArray spkiDer;
};

// The pair is usable: both parse, the key is the certificate's, and the
// certificate is neither expired nor about to be.
std::optional<Checked> check(const QByteArray &certificatePem, const QByteArray &keyPem)
{
    // These BIOs read the caller's bytes in place, so the arrays must outlive them. Empty input,
    // as from a file that is absent, holds no PEM block and fails at the parse below.
    const Bio certificateIn(BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size())));
    const Bio keyIn(BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size())));
    if (!certificateIn || !keyIn)
        return std::nullopt;
    const Certificate certificate(PEM_read_bio_X509(certificateIn.get(), nullptr, nullptr, nullptr));
    const Key key(PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr));
    // Comparing the two catches a new key stored beside an old certificate, which is what remains
    // if storing stops between the two files.
    if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1)
        return std::nullopt;
    time_t renewAt = time(nullptr) + CameraPageCertificate::renewDaysBefore * secondsPerDay;
    // A result of 0 means the date could not be read, and it counts as expired. Otherwise the
    // certificate must outlast the renewal margin, so it is replaced while still valid.
    if (X509_cmp_time(X509_get0_notAfter(certificate.get()), &renewAt) <= 0)
        return std::nullopt;
    return Checked { spkiDer(certificate.get()) };
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // A certificate or key is a few hundred bytes; anything big is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves the
    // previous file whole. Permissions are set before the first byte is written, so the content is
    // never there under wider ones.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw FileSystemError(QStringLiteral("Could not keep the camera page's certificate: %1").arg(file.errorString()));
}

} // namespace

CameraPageCertificate::CameraPageCertificate(QSslCertificate certificate, QSslKey key, QByteArray spkiDer)
    : m_certificate(std::move(certificate)), m_key(std::move(key)), m_spkiDer(std::move(spkiDer))
{
}

QString CameraPageCertificate::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Halvern/Kestrova/camera-page");
}

CameraPageCertificate CameraPageCertificate::loadOrCreate(const QString &folder)
{
    const QDir dir(folder);
    const QString certificatePath = dir.filePath(QLatin1String(certificateFile));
    const QString keyPath = dir.filePath(QLatin1String(keyFile));

    QByteArray certificatePem = readSmallFile(certificatePath);
    QByteArray keyPem = readSmallFile(keyPath);
    // Absent, oversized, damaged, mismatched and expiring files all come out as no result here,
    // and both files are then replaced together.
    std::optional<Checked> checked = check(certificatePem, keyPem);
    if (!checked) {
        if (!QDir().mkpath(folder))
            throw FileSystemError(QStringLiteral("Could not make the folder %1.").arg(folder));
        // The key's folder is the user's alone, so no one else can read the
        // key even in the moment before its own permissions are set.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const std::optional<Made> made = makeCertificate();
        if (!made)
            throw FileSystemError(QStringLiteral("Could not make the camera page's certificate."));
        // If this succeeds and the certificate's write throws, the next load finds a mismatched
        // pair and starts over.
        writeFile(keyPath, made->keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        writeFile(certificatePath, made->certificatePem,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        certificatePem = made->certificatePem;
        keyPem = made->keyPem;
        // The new pair passes the same test as a stored one, which also fills in the public key
        // bytes needed below.
        checked = check(certificatePem, keyPem);
        if (!checked)
            throw FileSystemError(QStringLiteral("Could not make the camera page's certificate."));
        qCInfo(lcCertificate).noquote() << "Kestrova: made the camera page's certificate in" << folder;
    }
    QSslCertificate certificate(certificatePem, QSsl::Pem);
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (certificate.isNull() || key.isNull())
        throw FileSystemError(QStringLiteral("Could not read the camera page's certificate."));
    // `checked` holds a value on both paths: the stored pair passed, or the new one did, as
    // anything else has thrown.
    return CameraPageCertificate(std::move(certificate), std::move(key), std::move(checked->spkiDer));
}

QString CameraPageCertificate::sha256Fingerprint() const
{
    // Gives 32 upper-case hex pairs joined by colons, in the style of "AB:CD:EF", over the whole
    // certificate, so it changes with every new one.
    return QString::fromLatin1(m_certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QByteArray CameraPageCertificate::spkiSha256Base64() const
{
    // Covers the public key alone, not names or dates. The 32-byte hash becomes 44 Base64
    // characters, padding included.
    return QCryptographicHash::hash(m_spkiDer, QCryptographicHash::Sha256).toBase64();
}
