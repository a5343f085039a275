// SPDX-License-Identifier: MIT
#include "data/services/remembered/remembered_camera_store.h"

#include "data/platform/settings_store.h"
#include "data/services/remembered/camera_key_proof.h"
#include "domain/errors/format_error.h"
#include "domain/errors/state_error.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Keeps each remembered camera as four settings entries that share a generated id, with a usable
// `publicKey` deciding whether the record exists. `read` turns the entries of one id into a
// camera, and `list` and `find` reload the settings before calling it. The writing methods first
// go through one of these two, so they start from the stored state and not from a cached list.
// `remember` and `forget` emit their signals only after their writes have finished.
const QString prefix = QStringLiteral("rememberedCamera.");

QString key(const QString &id, const char *field)
{
    return prefix + id + QLatin1Char('.') + QLatin1String(field);
}

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString newCameraId()
{
    // Four 32-bit words give 16 random bytes, 22 characters once encoded. The URL-safe alphabet
    // has neither '.' nor '/', so a new id passes the check in `find`.
    quint32 bits[4];
    QRandomGenerator::system()->generate(std::begin(bits), std::end(bits));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toBase64(base64url));
}

QDateTime readTime(const std::optional<QString> &text)
{
    // A missing or unparsable time becomes an invalid QDateTime, which sorts below valid ones, so
    // such a camera comes last in `list`.
    return text ? QDateTime::fromString(*text, Qt::ISODate) : QDateTime();
}

} // namespace

RememberedCameraStore::RememberedCameraStore(SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

QString RememberedCameraStore::cleanName(const QString &name)
{
    QString printable;
    for (const QChar c : name)
        printable += c.isPrint() ? c : QChar(u' ');
    // The cut can fall just after a word and leave a space at the end, which the second trim
    // removes.
    const QString clean = printable.simplified().left(maxNameLength).trimmed();
    return clean.isEmpty() ? QStringLiteral("Camera") : clean;
}

std::optional<RememberedCamera> RememberedCameraStore::read(const QString &id) const
{
    const std::optional<QString> publicKey = m_settings.getString(key(id, "publicKey"));
    if (!publicKey)
        return std::nullopt;
    RememberedCamera camera;
    camera.id = id;
    // Cleaned on reading too, since another process may have written the entry without
    // `cleanName`.
    camera.name = cleanName(m_settings.getString(key(id, "name")).value_or(QString()));
    camera.publicKey = QByteArray::fromBase64(publicKey->toLatin1(), base64url);
    camera.firstSeen = readTime(m_settings.getString(key(id, "firstSeen")));
    camera.lastSeen = readTime(m_settings.getString(key(id, "lastSeen")));
    // A key that was edited into something else admits no one.
    if (!CameraKeyProof::isUsablePublicKey(camera.publicKey))
        return std::nullopt;
    return camera;
}

std::vector<RememberedCamera> RememberedCameraStore::list() const
{
    m_settings.reload();
    std::vector<RememberedCamera> cameras;
    for (const QString &stored : m_settings.keys()) {
        if (!stored.startsWith(prefix) || !stored.endsWith(QLatin1String(".publicKey")))
            continue;
        // `sizeof` counts the terminating zero, hence the + 1: "rememberedCamera.abc.publicKey"
        // gives 30 - 17 - 11 + 1 = 3 characters, "abc".
        const QString id = stored.mid(prefix.size(), stored.size() - prefix.size() - qsizetype(sizeof ".publicKey") + 1);
        if (auto camera = read(id))
            cameras.push_back(std::move(*camera));
    }
    std::sort(cameras.begin(), cameras.end(),
        [](const RememberedCamera &a, const RememberedCamera &b) { return a.lastSeen > b.lastSeen; });
    return cameras;
}

std::optional<RememberedCamera> RememberedCameraStore::find(const QString &id) const
{
    // An id holding a separator is turned away before it becomes part of a settings key.
    if (id.isEmpty() || id.contains(QLatin1Char('.')) || id.contains(QLatin1Char('/')))
        return std::nullopt;
    m_settings.reload();
    return read(id);
}

QCoro::Task<RememberedCamera> RememberedCameraStore::remember(QByteArray publicKey, QString name)
{
    if (!CameraKeyProof::isUsablePublicKey(publicKey))
        throw FormatError(QStringLiteral("The camera's key is not one this receiver can check."));
    const std::vector<RememberedCamera> cameras = list();
    const auto known = std::find_if(
        cameras.begin(), cameras.end(), [&](const RememberedCamera &c) { return c.publicKey == publicKey; });
    // The limit binds new keys only: with 16 cameras stored, a known one can still be renamed and
    // marked seen.
    if (known == cameras.end() && cameras.size() >= maxCameras) {
        throw StateError(QStringLiteral("This receiver already remembers %1 cameras; forget one in its settings.")
                             .arg(maxCameras));
    }
    RememberedCamera camera;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (known != cameras.end()) {
        camera = *known;
    } else {
        camera.id = newCameraId();
        camera.publicKey = publicKey;
        camera.firstSeen = now;
        // `firstSeen` goes in before `publicKey`, because the key is what makes the record
        // readable; a failure between the two leaves nothing that `read` accepts.
        co_await m_settings.setString(key(camera.id, "firstSeen"), now.toString(Qt::ISODate));
        co_await m_settings.setString(
            key(camera.id, "publicKey"), QString::fromLatin1(publicKey.toBase64(base64url)));
    }
    camera.name = cleanName(name);
    camera.lastSeen = now;
    co_await m_settings.setString(key(camera.id, "name"), camera.name);
    co_await m_settings.setString(key(camera.id, "lastSeen"), now.toString(Qt::ISODate));
    Q_EMIT changed();
    co_return camera;
}

QCoro::Task<> RememberedCameraStore::markSeen(QString id)
{
    // Without this check a camera forgotten in the meantime would get a stray `lastSeen` entry
    // back.
    if (!find(id))
        co_return;
    co_await m_settings.setString(key(id, "lastSeen"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

QCoro::Task<bool> RememberedCameraStore::forget(QString id)
{
    if (!find(id))
        co_return false;
    // The key first: without it the camera is refused, whatever else stays.
    co_await m_settings.remove(key(id, "publicKey"));
    static constexpr const char *rest[] = { "name", "firstSeen", "lastSeen" };
    for (const char *field : rest)
        co_await m_settings.remove(key(id, field));
    Q_EMIT forgotten(id);
    Q_EMIT changed();
    co_return true;
}
