/*
 * Creates the OpenSSL holder once, even when several threads call first.
 */
#include "resources/CryptoSetUp.h"

#include <Poco/Crypto/OpenSSLInitializer.h>

namespace UpdateManager
{
void HoldCryptoSetUp()
{
    static const Poco::Crypto::OpenSSLInitializer held;
}
}  // namespace UpdateManager
