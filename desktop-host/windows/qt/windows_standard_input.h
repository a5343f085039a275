// SPDX-License-Identifier: MIT
#pragma once

#include "headless/command_input.h"
#include "standard_input_reader.h"

#include <memory>

// Standard input on Windows, console or pipe: a reading thread hands each
// chunk to the main thread.
class WindowsStandardInput : public CommandInput {
    Q_OBJECT

public:
    WindowsStandardInput();

private:
    // Last: destroyed first, so no chunk is handed on once the object goes.
    std::unique_ptr<StandardInputReader> m_reader;
};
