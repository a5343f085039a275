// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <utility>
#include <vector>

// One real `kestrova` process inside a network namespace, with its own
// settings folder, a test camera and microphone and STUN off. Collects the
// JSON lines it prints; tests wait for the event they expect.
class KestrovaProcess : public QObject {
    Q_OBJECT

public:
    using Event = nlohmann::json;
    using Predicate = std::function<bool(const Event &)>;

    // `testCamera` is the value of KESTROVA_TEST_CAMERA for this process; an
    // empty `networkNamespace` runs it in the test's own.
    KestrovaProcess(QString program, QString networkNamespace, QString testCamera);
    ~KestrovaProcess() override;

    // Runs `kestrova arguments` to its end in the namespace; returns the exit code.
    int runToEnd(const QStringList &arguments, QString *output = nullptr);
    // Starts `kestrova arguments` and returns at once.
    void start(const QStringList &arguments);
    void write(const QString &line);
    // Adds to (or replaces in) the environment of the next start.
    void setEnvironmentValue(const QString &name, const QString &value);
    // A command that runs the program: its arguments, then the program's.
    void setLauncher(const QStringList &launcher) { m_launcher = launcher; }
    void terminate();
    void kill();
    // Freezes the process where it stands (SIGSTOP), and lets it go on.
    void pause();
    void resume();
    // Returns the exit code, or -1 when it did not end in time.
    int waitForExit(int timeoutMs);

    // Waits for an event (one not seen by an earlier wait) that satisfies
    // `predicate`, and returns it; an event of type "none" when none came.
    Event waitFor(const Predicate &predicate, int timeoutMs);
    Event waitForStatus(const QString &message, int timeoutMs);

    // The milliseconds since start() at which event number `index` arrived.
    qint64 arrivalMs(std::size_t index) const { return m_arrivals.at(index); }
    std::size_t eventIndex(const Event &event) const;

    const std::vector<Event> &events() const { return m_events; }
    QStringList statusMessages() const;
    // Everything it wrote to the error stream, for a failing test's message.
    QString errors() const { return m_errors; }

    static Predicate isStatus(const QString &message);

private:
    QProcessEnvironment environment() const;
    // The program to start and its arguments, inside the namespace if any.
    std::pair<QString, QStringList> commandLine(const QStringList &arguments) const;
    void readLines();

    QString m_program;
    QString m_namespace;
    QString m_testCamera;
    QStringList m_launcher;
    QProcessEnvironment m_extraEnvironment;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_buffer;
    std::vector<Event> m_events;
    std::vector<qint64> m_arrivals;
    std::size_t m_consumed = 0;
    QString m_errors;
    qint64 m_startedAt = 0;
};
