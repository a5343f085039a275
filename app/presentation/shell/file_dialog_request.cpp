// SPDX-License-Identifier: MIT
#include "presentation/shell/file_dialog_request.h"

#include "core/utils/completer.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace {

// Pictures are where people keep pictures; a home without that folder starts
// at home rather than wherever the program was started from.
QUrl startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QUrl::fromLocalFile(!pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath());
}

}

FileDialogRequest::FileDialogRequest(QObject *parent) : QObject(parent) { }

FileDialogRequest::~FileDialogRequest()
{
    // Completes a pick that is still waiting, with no file, so its caller does not hang when the
    // window goes.
    finish(std::nullopt);
}

// Turns signal and reply into one awaitable call: it emits openRequested, then sleeps until
// accept, cancel, a newer pick or the destructor calls finish.
QCoro::Task<std::optional<QString>> FileDialogRequest::pick(QString label, QStringList extensions)
{
    finish(std::nullopt);
    QPointer<FileDialogRequest> self(this);
    const auto open = std::make_shared<Completer>();
    m_open = open;
    QStringList patterns;
    // With the label Images, the extensions png and jpg become "Images (*.png *.jpg)".
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    Q_EMIT openRequested(QStringLiteral("Choose a fallback image"),
        { QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' '))) }, startFolder());
    co_await open->wait();
    if (!self || m_open == open)
        co_return std::nullopt;
    co_return std::exchange(m_answer, std::nullopt);
}

void FileDialogRequest::accept(const QUrl &file)
{
    // A URL that is not a local file has no path to give and counts as a cancel.
    finish(file.isLocalFile() ? std::optional(file.toLocalFile()) : std::nullopt);
}

void FileDialogRequest::cancel()
{
    finish(std::nullopt);
}

void FileDialogRequest::finish(std::optional<QString> file)
{
    // Emptying m_open first makes later calls do nothing, and the answer is stored before the
    // waiting pick is woken to read it.
    const std::shared_ptr<Completer> open = std::exchange(m_open, nullptr);
    if (!open)
        return;
    m_answer = std::move(file);
    open->complete();
}
