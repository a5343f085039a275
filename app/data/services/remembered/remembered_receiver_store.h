// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/remembered_receiver.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SettingsStore;

// The receivers that remember this desktop camera, one per receiver identity
// (certificate fingerprint), as "rememberedReceiver.<fingerprint hex>.<field>"
// in the owner-only settings file.
class RememberedReceiverStore {
public:
    explicit RememberedReceiverStore(SettingsStore &settings);

    // Most recently seen first.
    std::vector<RememberedReceiver> list() const;
    std::optional<RememberedReceiver> find(const QString &fingerprint) const;
    // Throws SettingsError when the file takes no writes.
    QCoro::Task<> save(RememberedReceiver receiver);
    QCoro::Task<> forget(QString fingerprint);

private:
    SettingsStore &m_settings;
};
