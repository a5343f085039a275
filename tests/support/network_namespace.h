// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Two network namespaces joined by a veth pair, for tests that need two hosts
// (or an interface with a chosen name) on one machine. Each side gets `lo`
// up, its address and a default route over the veth, so stacks that want a
// route find one; nothing is routed off the machine. Both namespaces are
// deleted when the object goes away.
//
// Needs root and iproute2's `ip`; `unavailableReason` says why not, for a
// GTEST_SKIP.
class NetworkNamespacePair {
public:
    struct Side {
        QString interfaceName; // inside the namespace, e.g. "wlan0"
        QString address; // with prefix length, e.g. "192.168.77.2/24"
    };

    // Why namespaces cannot be made here, or nothing when they can.
    static std::optional<QString> unavailableReason();

    // Throws std::runtime_error (after removing what it made) when a step fails.
    NetworkNamespacePair(Side first, Side second);
    ~NetworkNamespacePair();

    NetworkNamespacePair(const NetworkNamespacePair &) = delete;
    NetworkNamespacePair &operator=(const NetworkNamespacePair &) = delete;

    // Namespace names, unique to this process.
    const QString &firstName() const { return m_first; }
    const QString &secondName() const { return m_second; }

    // Runs `program` with `arguments` inside namespace `name`; returns its exit
    // code (-1 when it could not run) and fills `output` with stdout+stderr.
    static int run(
        const QString &name, const QString &program, const QStringList &arguments, QString *output = nullptr);

    // Runs `work` on a fresh thread that has entered namespace `name`; sockets
    // it opens and interfaces it lists are that namespace's. Returns false when
    // the namespace could not be entered.
    static bool runInside(const QString &name, const std::function<void()> &work);

    // Takes the link of namespace `name`'s interface down or brings it back
    // up (with its address and route), as a Wi-Fi drop would; returns false
    // when `ip` refused.
    bool setLinkUp(const QString &name, bool up) const;

private:
    void remove();

    QString m_first;
    QString m_second;
    QString m_firstInterface;
    QString m_secondInterface;
};
