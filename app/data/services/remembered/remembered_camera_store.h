// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/remembered_camera.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <vector>

class SettingsStore;

// The cameras this receiver remembers, kept in the settings file (which is
// the owner's alone) as "rememberedCamera.<id>.<field>". Every read takes in
// what another process wrote first, so a camera forgotten with `kestrova
// settings` is refused by a running receiver at once.
class RememberedCameraStore : public QObject {
    Q_OBJECT

public:
    // The most cameras remembered at once; a new one beyond is refused.
    static constexpr std::size_t maxCameras = 16;
    static constexpr qsizetype maxNameLength = 64;

    explicit RememberedCameraStore(SettingsStore &settings, QObject *parent = nullptr);

    // Most recently seen first.
    std::vector<RememberedCamera> list() const;
    std::optional<RememberedCamera> find(const QString &id) const;

    // Remembers the camera with this key, or, if it is remembered already,
    // renames it and marks it seen. Throws StateError when `maxCameras` are
    // remembered and FormatError for a key that is no P-256 public key;
    // SettingsError when the file takes no writes.
    QCoro::Task<RememberedCamera> remember(QByteArray publicKey, QString name);
    // Marks a camera seen now; one that is gone is left gone.
    QCoro::Task<> markSeen(QString id);
    // Whether it was remembered.
    QCoro::Task<bool> forget(QString id);

    // A name fit to keep and show: one line, printable, at most
    // `maxNameLength` characters, "Camera" when nothing is left.
    static QString cleanName(const QString &name);

Q_SIGNALS:
    // This process forgot a camera.
    void forgotten(const QString &id);
    // This process remembered, renamed or forgot one.
    void changed();

private:
    std::optional<RememberedCamera> read(const QString &id) const;

    SettingsStore &m_settings;
};
