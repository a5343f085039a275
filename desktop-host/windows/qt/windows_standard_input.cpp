// SPDX-License-Identifier: MIT
#include "windows_standard_input.h"

// Feeds a reader's chunks into Qt signals: both callbacks queue a call to this object's thread, so
// received and ended are emitted there in the order they were queued.
std::unique_ptr<CommandInput> CommandInput::standardInput()
{
    return std::make_unique<WindowsStandardInput>();
}

WindowsStandardInput::WindowsStandardInput()
{
    m_reader = std::make_unique<StandardInputReader>(
        nullptr,
        [this](std::string_view bytes) {
            // Copies the bytes, because the view points into a buffer that the next read
            // overwrites.
            QByteArray chunk(bytes.data(), static_cast<qsizetype>(bytes.size()));
            QMetaObject::invokeMethod(this, [this, chunk] { Q_EMIT received(chunk); }, Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection); });
}
