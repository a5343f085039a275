// SPDX-License-Identifier: MIT
#include "headless/remembered_receiver_link.h"

#include "data/platform/settings_store.h"
#include "data/services/remembered/remembered_receiver_store.h"
#include "data/services/signaling/remembered_receiver_client.h"
#include "domain/errors/kestrova_error.h"
#include "domain/errors/state_error.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>

namespace {

constexpr int attempts = 6;

} // namespace

std::variant<PairingInfo, QString> rememberedReceiverLink()
{
    SettingsStore settings;
    const std::vector<RememberedReceiver> receivers = RememberedReceiverStore(settings).list();
    if (receivers.empty())
        return QStringLiteral("No receiver remembers this camera: pair once with a code (kestrova send LINK).");
    const RememberedReceiver &receiver = receivers.front();
    QString token;
    QString failure;
    // QCoro's waitFor never returns from a task that throws: the failure is
    // caught inside.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        for (int attempt = 0; attempt < attempts && token.isEmpty(); ++attempt) {
            if (attempt > 0) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(std::chrono::milliseconds(500 * (1 << std::min(attempt - 1, 2))));
                co_await qCoro(wait).waitForTimeout();
            }
            try {
                token = co_await RememberedReceiverClient::requestToken(receiver);
            } catch (const StateError &error) {
                failure = error.text();
                co_return;
            } catch (const KestrovaError &error) {
                failure = error.text();
            }
        }
    }());
    if (token.isEmpty())
        return failure;
    return PairingInfo(receiver.host, receiver.port, token, LinkTransport::wifi);
}
