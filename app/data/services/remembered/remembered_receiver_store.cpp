// SPDX-License-Identifier: MIT
#include "data/services/remembered/remembered_receiver_store.h"

#include "data/platform/settings_store.h"

#include <QSet>

#include <algorithm>

namespace {

// Stores each receiver as seven settings entries under a slot, the upper-case hex digits of its
// fingerprint. `save`, `find` and `forget` derive the slot the same way, so a fingerprint with or
// without colons, in either case, reaches the same record. `list` reloads the settings, collects
// the distinct slots and passes each to `find`, which alone decides whether a record is complete
// enough to return.
const QString prefix = QStringLiteral("rememberedReceiver.");

// Fingerprints are "AB:CD:…"; a settings key keeps the hex digits only.
QString slot(const QString &fingerprint)
{
    // For example, "ab:0F" becomes "AB0F". Applying this to its own result changes nothing, which
    // lets `list` pass a slot name to `find`.
    QString hex;
    for (const QChar c : fingerprint) {
        if (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            hex += c.toUpper();
    }
    return hex;
}

QString key(const QString &slotName, const char *field)
{
    return prefix + slotName + QLatin1Char('.') + QLatin1String(field);
}

// `forget` removes in this order, and with `fingerprint` gone first, `find` rejects whatever
// remains. A field added to `save` has to be listed here too, or it would outlive the record.
constexpr const char *fields[] = { "fingerprint", "name", "host", "port", "camera", "key", "lastSeen" };

} // namespace

RememberedReceiverStore::RememberedReceiverStore(SettingsStore &settings)
    : m_settings(settings)
{
}

std::optional<RememberedReceiver> RememberedReceiverStore::find(const QString &fingerprint) const
{
    const QString slotName = slot(fingerprint);
    if (slotName.isEmpty())
        return std::nullopt;
    RememberedReceiver receiver;
    receiver.fingerprint = m_settings.getString(key(slotName, "fingerprint")).value_or(QString());
    receiver.name = m_settings.getString(key(slotName, "name")).value_or(QString());
    receiver.host = m_settings.getString(key(slotName, "host")).value_or(QString());
    receiver.port = m_settings.getInt(key(slotName, "port")).value_or(0);
    receiver.cameraId = m_settings.getString(key(slotName, "camera")).value_or(QString());
    receiver.keyPem = m_settings.getString(key(slotName, "key")).value_or(QString()).toLatin1();
    receiver.lastSeen
        = QDateTime::fromString(m_settings.getString(key(slotName, "lastSeen")).value_or(QString()), Qt::ISODate);
    // The stored fingerprint must lead back to its own slot. An absent entry shows up as empty or
    // as port 0, so a half-written record is dropped, while a missing name or time is tolerated.
    if (slot(receiver.fingerprint) != slotName || receiver.host.isEmpty() || receiver.port <= 0
        || receiver.port > 65535 || receiver.cameraId.isEmpty() || receiver.keyPem.isEmpty())
        return std::nullopt;
    return receiver;
}

std::vector<RememberedReceiver> RememberedReceiverStore::list() const
{
    m_settings.reload();
    QSet<QString> slots;
    for (const QString &stored : m_settings.keys()) {
        // Takes the part before the first dot, so the seven keys of one receiver fold into one set
        // entry.
        if (stored.startsWith(prefix))
            slots.insert(stored.mid(prefix.size()).section(QLatin1Char('.'), 0, 0));
    }
    std::vector<RememberedReceiver> receivers;
    for (const QString &slotName : slots) {
        if (auto receiver = find(slotName))
            receivers.push_back(std::move(*receiver));
    }
    std::sort(receivers.begin(), receivers.end(),
        [](const RememberedReceiver &a, const RememberedReceiver &b) { return a.lastSeen > b.lastSeen; });
    return receivers;
}

QCoro::Task<> RememberedReceiverStore::save(RememberedReceiver receiver)
{
    const QString slotName = slot(receiver.fingerprint);
    if (slotName.isEmpty())
        co_return;
    co_await m_settings.setString(key(slotName, "fingerprint"), receiver.fingerprint);
    co_await m_settings.setString(key(slotName, "name"), receiver.name);
    co_await m_settings.setString(key(slotName, "host"), receiver.host);
    co_await m_settings.setInt(key(slotName, "port"), receiver.port);
    co_await m_settings.setString(key(slotName, "camera"), receiver.cameraId);
    co_await m_settings.setString(key(slotName, "key"), QString::fromLatin1(receiver.keyPem));
    // Saving counts as seeing: the current time is stored, whatever `receiver.lastSeen` holds.
    co_await m_settings.setString(key(slotName, "lastSeen"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

QCoro::Task<> RememberedReceiverStore::forget(QString fingerprint)
{
    const QString slotName = slot(fingerprint);
    if (slotName.isEmpty())
        co_return;
    for (const char *field : fields)
        co_await m_settings.remove(key(slotName, field));
}
