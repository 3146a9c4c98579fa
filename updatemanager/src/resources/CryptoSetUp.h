#pragma once

namespace UpdateManager
{
// Poco counts the users of its OpenSSL set-up (digests, TLS contexts); the first user builds
// that state and the last one tears it down, with no lock against other threads doing the
// same. Call before making either: it holds one user for the process's life, so digests and
// connections on several download threads never build or tear it down.
void HoldCryptoSetUp();
}  // namespace UpdateManager
