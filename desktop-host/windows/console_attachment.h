// SPDX-License-Identifier: MIT
#pragma once

// Gives the program somewhere to write. A windowed Windows program starts with
// no console: started from a command prompt (`kestrova receive`, `--version`)
// it writes to that prompt's console; started under a debugger without one it
// opens a console of its own, so the logs are seen. Anywhere else its output
// goes nowhere, as any windowed program's does.
class ConsoleAttachment {
public:
    enum class Outcome { parentConsole, newConsole, none };

    // Call first thing in main.
    static Outcome attach();
    // The same, with the debugger's presence given: a test cannot start itself
    // under a debugger.
    static Outcome attach(bool debuggerPresent);

private:
    static void reopenStandardStreams();
};
