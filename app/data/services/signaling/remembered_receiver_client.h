// SPDX-License-Identifier: MIT
#pragma once

#include "domain/models/remembered_receiver.h"

#include <QCoro/QCoroTask>
#include <QString>

// A desktop camera coming back to a receiver that remembers it: asks the
// receiver's app port for a nonce, checks the receiver is the one it paired
// with, signs the nonce with its key and trades the proof for a one-time
// token to join with, as a code's.
namespace RememberedReceiverClient {

// Throws SocketError with a sentence for a person when asking again later may
// help (unreachable, not waiting, busy, refused), and StateError when only a
// new code can (forgotten, or another receiver at the address).
QCoro::Task<QString> requestToken(RememberedReceiver receiver);

} // namespace RememberedReceiverClient
