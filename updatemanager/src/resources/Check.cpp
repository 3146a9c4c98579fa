/*
 * Measures a file and computes its MD5 so that a download can be compared with its description;
 * failures come back as 0 or an empty text, not as exceptions for a missing file.
 */
#include "resources/Check.h"
#include "resources/CryptoSetUp.h"

#include <boost/filesystem/operations.hpp>

#include <Poco/Crypto/DigestEngine.h>
#include <Poco/DigestStream.h>
#include <Poco/String.h>

#include <fstream>

namespace UpdateManager
{
// Must keep a constant initialiser, as it is an array bound below.
const size_t Check::kMD5BufferSize = 8192;

int64_t Check::ComputeSize(const boost::filesystem::path& file)
{
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(file, error))
        return 0;
    const auto size = boost::filesystem::file_size(file, error);
    return error ? 0 : static_cast<int64_t>(size);
}

std::string Check::ComputeChecksum(const boost::filesystem::path& file)
{
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(file, error))
        return "";
    std::ifstream in(file.string(), std::ios::binary);
    if (!in)
        return "";
    // Poco's OpenSSL-backed MD5: the same digest as Poco::MD5Engine, faster.
    HoldCryptoSetUp();
    Poco::Crypto::DigestEngine engine("MD5");
    Poco::DigestOutputStream digest(engine);
    char buffer[kMD5BufferSize];
    while (in)
    {
        // The last read is usually short, so gcount gives the valid bytes: a 10000-byte file
        // yields 8192, then 1808.
        in.read(buffer, static_cast<std::streamsize>(sizeof(buffer)));
        digest.write(buffer, in.gcount());
    }
    if (in.bad())
        return "";
    // Flushes buffered bytes into the engine before the digest is taken.
    digest.close();
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool Check::SameChecksum(const std::string& a, const std::string& b)
{
    return !a.empty() && Poco::icompare(a, b) == 0;
}
}  // namespace UpdateManager
