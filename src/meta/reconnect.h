#pragma once

namespace shell {
class Session;
}

namespace meta {

// After flashing: connects to the phone in META mode again, on the session's
// META handle. Failed port waits are counted, six at most, with 150 ms
// between them; a refused connect is tried again, six times at most. True once
// connected, with the chip type in the phone record.
bool reconnect(shell::Session& session);

}  // namespace meta
