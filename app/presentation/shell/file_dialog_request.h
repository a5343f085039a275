// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class Completer;

// The window's file-open dialog as C++ awaits it: `pick` asks the QML dialog
// to open (openRequested) and completes with the file the user accepted, or
// none when cancelled. A second pick while one is open cancels the first.
class FileDialogRequest : public QObject {
    Q_OBJECT

public:
    explicit FileDialogRequest(QObject *parent = nullptr);
    ~FileDialogRequest() override;

    // One per window; null until the window has loaded.
    static inline FileDialogRequest *instance = nullptr;

    QCoro::Task<std::optional<QString>> pick(QString label, QStringList extensions);

    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    // `nameFilters` as the dialog takes them, e.g. "Images (*.png *.jpg)";
    // `folder` is where the dialog starts.
    void openRequested(const QString &title, const QStringList &nameFilters, const QUrl &folder);

private:
    void finish(std::optional<QString> file);

    std::shared_ptr<Completer> m_open;
    std::optional<QString> m_answer;
};
