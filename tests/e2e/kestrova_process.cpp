// SPDX-License-Identifier: MIT
#include "kestrova_process.h"

#include "support/signal_wait.h"

#include <QDateTime>

#include <signal.h>

// Runs the program under test as a child process, writes commands to its standard input and turns
// its standard output into JSON events. readLines() stores each event with its arrival time, and
// waitFor() walks that list with m_consumed, a cursor that moves only forward. start() and
// runToEnd() share one environment and one temporary home, so what one run stores there the next
// can read.
KestrovaProcess::KestrovaProcess(QString program, QString networkNamespace, QString testCamera)
    : m_program(std::move(program)), m_namespace(std::move(networkNamespace)), m_testCamera(std::move(testCamera))
{
    m_process.setProcessEnvironment(environment());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &KestrovaProcess::readLines);
    connect(&m_process, &QProcess::readyReadStandardError, this,
        [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
}

KestrovaProcess::~KestrovaProcess()
{
    // m_home is declared before m_process and so outlives it; the child is ended first, while its
    // folder still exists.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QProcessEnvironment KestrovaProcess::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("KESTROVA_STUN"), QString());
    env.insert(QStringLiteral("KESTROVA_TEST_CAMERA"), m_testCamera);
    env.insert(QStringLiteral("KESTROVA_TEST_MICROPHONE"), QStringLiteral("1"));
    env.insert(QStringLiteral("KESTROVA_AUDIO_SINK"), QStringLiteral("fakeaudiosink"));
    // No desktop session: the keep-awake lock has nobody to ask.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("KESTROVA_VIDEO_CODECS"));
    // Goes in last so that a value from setEnvironmentValue() wins, even for a variable removed
    // just above.
    env.insert(m_extraEnvironment);
    return env;
}

void KestrovaProcess::setEnvironmentValue(const QString &name, const QString &value)
{
    m_extraEnvironment.insert(name, value);
    m_process.setProcessEnvironment(environment());
}

std::pair<QString, QStringList> KestrovaProcess::commandLine(const QStringList &arguments) const
{
    QStringList command = m_launcher;
    if (!m_namespace.isEmpty())
        command += QStringList { "ip", "netns", "exec", m_namespace };
    command += m_program;
    command += arguments;
    // Braces evaluate left to right, so the program is taken off before the rest is copied.
    // Launcher { a, b }, namespace n and argument send give program a with b, ip, netns, exec, n,
    // m_program, send.
    return { command.takeFirst(), command };
}

// Has its own QProcess, so it can run beside the main child. A failed start, a crash or a timeout
// gives -1 and leaves output untouched.
int KestrovaProcess::runToEnd(const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const auto [program, programArguments] = commandLine(arguments);
    process.start(program, programArguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

void KestrovaProcess::start(const QStringList &arguments)
{
    // Only a half-read line is dropped: events, arrival times and m_consumed carry over from an
    // earlier start, but new arrivals count from the new m_startedAt.
    m_buffer.clear();
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    const auto [program, programArguments] = commandLine(arguments);
    m_process.start(program, programArguments);
    m_process.waitForStarted(5000);
}

void KestrovaProcess::write(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
}

void KestrovaProcess::terminate()
{
    // `ip netns exec` execs the program, so the signal reaches kestrova itself.
    m_process.terminate();
}

void KestrovaProcess::kill()
{
    m_process.kill();
}

void KestrovaProcess::pause()
{
    // The id is 0 when nothing runs, and kill() on 0 would stop the test's own process group.
    if (m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void KestrovaProcess::resume()
{
    if (m_process.processId() > 0)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

int KestrovaProcess::waitForExit(int timeoutMs)
{
    // A child that has already ended sends no more finished signals, so its state is checked
    // first.
    if (m_process.state() != QProcess::NotRunning
        && !waitForSignalUntil(
            &m_process, &QProcess::finished, [this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void KestrovaProcess::readLines()
{
    // A read may end in the middle of a line; the rest stays in m_buffer until its newline comes.
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        Event event = Event::parse(line.toStdString(), nullptr, false);
        // value() throws on a non-object, so a bare 5, though valid JSON, is kept out of m_events.
        if (event.is_discarded() || !event.is_object()) {
            m_errors += QStringLiteral("not a JSON line: ") + QString::fromUtf8(line) + u'\n';
            continue;
        }
        m_events.push_back(std::move(event));
        m_arrivals.push_back(QDateTime::currentMSecsSinceEpoch() - m_startedAt);
    }
}

KestrovaProcess::Event KestrovaProcess::waitFor(const Predicate &predicate, int timeoutMs)
{
    std::optional<Event> found;
    const auto scan = [&] {
        // Events that don't match are used up too: with A, B, C and a wait for B, m_consumed goes
        // from 0 to 2 and A can't satisfy a later wait. Each event meets a predicate once, so
        // predicates may count.
        for (; m_consumed < m_events.size(); ++m_consumed) {
            if (predicate(m_events[m_consumed])) {
                found = m_events[m_consumed++];
                return true;
            }
        }
        return false;
    };
    // Checking found first keeps a repeated call from scanning past the match.
    waitForSignalUntil(
        &m_process, &QProcess::readyReadStandardOutput, [&] { return found || scan(); }, timeoutMs);
    return found.value_or(Event { { "event", "none" } });
}

KestrovaProcess::Event KestrovaProcess::waitForStatus(const QString &message, int timeoutMs)
{
    return waitFor(isStatus(message), timeoutMs);
}

KestrovaProcess::Predicate KestrovaProcess::isStatus(const QString &message)
{
    const std::string wanted = message.toStdString();
    return [wanted](const Event &event) {
        return event.value("event", std::string()) == "status" && event.value("message", std::string()) == wanted;
    };
}

// Compares by content, so of several equal events the earliest counts; 0 also stands for no match.
std::size_t KestrovaProcess::eventIndex(const Event &event) const
{
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i] == event)
            return i;
    }
    return 0;
}

QStringList KestrovaProcess::statusMessages() const
{
    QStringList messages;
    for (const Event &event : m_events) {
        if (event.value("event", std::string()) == "status")
            messages.append(QString::fromStdString(event.value("message", std::string())));
    }
    return messages;
}
