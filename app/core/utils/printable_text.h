// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Text from outside (a peer's reply, a typed command) made safe to print on
// one line: every character that is not printable becomes "?", so nothing
// it holds can move a terminal's cursor, clear its screen or forge a line.
QString printableText(QString text);
