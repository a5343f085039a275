// SPDX-License-Identifier: MIT
#include "support/network_namespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Builds two linked network namespaces by running the ip tool, and lets tests run programs or code
// inside them. Commands go through one helper that merges both output streams and returns -1 when
// ip did not start, crashed or took over ten seconds. Construction uses a throwing wrapper so that
// a failed step undoes the earlier ones, while cleanup ignores exit codes because its targets may
// not exist. Work inside a namespace happens in a child process or on a separate thread, which
// leaves the calling thread in its own network.
int runIp(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

void mustRunIp(const QStringList &arguments)
{
    QString output;
    if (runIp(arguments, &output) != 0)
        throw std::runtime_error(("ip " + arguments.join(u' ') + " failed: " + output).toStdString());
}

QString uniqueName(QChar side)
{
    static std::atomic<int> counter { 0 };
    // The counter rises with each call, so process 1234 gets "kv-1234-0a" and then "kv-1234-1b"
    // for its first pair.
    return QStringLiteral("kv-%1-%2%3").arg(QCoreApplication::applicationPid()).arg(counter++).arg(side);
}

} // namespace

std::optional<QString> NetworkNamespacePair::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    // The sbin folders are checked as well, since PATH may leave them out.
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty() && !QFile::exists(QStringLiteral("/usr/sbin/ip"))
        && !QFile::exists(QStringLiteral("/sbin/ip")))
        return QStringLiteral("iproute2's ip is not installed");
    // Having root and the tool is not enough, for instance in a restricted container, so a
    // harmless command is tried.
    QString output;
    if (runIp({ QStringLiteral("netns"), QStringLiteral("list") }, &output) != 0)
        return QStringLiteral("ip netns does not work here: ") + output.trimmed();
    return std::nullopt;
}

NetworkNamespacePair::NetworkNamespacePair(Side first, Side second)
    : m_first(uniqueName(u'a')),
      m_second(uniqueName(u'b')),
      m_firstInterface(first.interfaceName),
      m_secondInterface(second.interfaceName)
{
    // veth names live in the root namespace until moved, so they start out
    // unique and get their chosen names inside.
    const QString vethFirst = m_first.right(15);
    // Linux limits interface names to 15 characters. Keeping the right end preserves the counter
    // and side: "kv-1234567-1000a" becomes "v-1234567-1000a".
    const QString vethSecond = m_second.right(15);
    try {
        mustRunIp({ "netns", "add", m_first });
        mustRunIp({ "netns", "add", m_second });
        mustRunIp({ "link", "add", vethFirst, "type", "veth", "peer", "name", vethSecond });
        const std::pair<const QString *, const Side *> sides[] = { { &m_first, &first }, { &m_second, &second } };
        const QString *veths[] = { &vethFirst, &vethSecond };
        for (int i = 0; i < 2; ++i) {
            const QString &ns = *sides[i].first;
            const Side &side = *sides[i].second;
            // The order matters: the end is moved before it takes its chosen name, and its link is
            // brought up before the default route, which the kernel refuses on a link that is
            // down.
            mustRunIp({ "link", "set", *veths[i], "netns", ns });
            mustRunIp({ "-n", ns, "link", "set", *veths[i], "name", side.interfaceName });
            mustRunIp({ "-n", ns, "address", "add", side.address, "dev", side.interfaceName });
            // Loopback starts down in a new namespace.
            mustRunIp({ "-n", ns, "link", "set", "lo", "up" });
            mustRunIp({ "-n", ns, "link", "set", side.interfaceName, "up" });
            mustRunIp({ "-n", ns, "route", "add", "default", "dev", side.interfaceName });
        }
    } catch (...) {
        // Covers a failure before the ends were moved, when deleting the namespaces would not
        // remove them. Deleting one end takes its peer along.
        runIp({ "link", "delete", vethFirst });
        // Called by hand, because the destructor does not run when a constructor throws.
        remove();
        throw;
    }
}

NetworkNamespacePair::~NetworkNamespacePair()
{
    remove();
}

void NetworkNamespacePair::remove()
{
    // Deleting a namespace deletes the veth end inside it, and with it the pair.
    runIp({ "netns", "delete", m_first });
    runIp({ "netns", "delete", m_second });
}

bool NetworkNamespacePair::setLinkUp(const QString &name, bool up) const
{
    // A name other than the first is taken to mean the second namespace.
    const QString &interfaceName = name == m_first ? m_firstInterface : m_secondInterface;
    if (runIp({ "-n", name, "link", "set", interfaceName, up ? "up" : "down" }) != 0)
        return false;
    // A link taken down loses its routes; they come back with it.
    return !up || runIp({ "-n", name, "route", "replace", "default", "dev", interfaceName }) == 0;
}

int NetworkNamespacePair::run(
    const QString &name, const QString &program, const QStringList &arguments, QString *output)
{
    // ip netns exec passes on the program's exit code. The ten-second limit of runIp applies to
    // the program too.
    return runIp(QStringList { "netns", "exec", name, program } + arguments, output);
}

bool NetworkNamespacePair::runInside(const QString &name, const std::function<void()> &work)
{
    bool entered = false;
    // setns changes only the calling thread, so the test's own thread (and
    // its event loop's sockets) stay where they are.
    std::thread thread([&] {
        // ip netns add keeps a file for each named namespace in this folder, and opening it gives
        // the handle setns needs.
        const QByteArray path = QStringLiteral("/var/run/netns/%1").arg(name).toUtf8();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // Once entered, the thread itself holds the namespace, so the descriptor can be closed
        // before work runs.
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        // work must not throw, as an exception leaving a std::thread ends the process.
        if (entered)
            work();
    });
    // Joining first makes it valid to capture locals by reference and to read entered afterwards.
    thread.join();
    return entered;
}
