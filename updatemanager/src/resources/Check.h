#pragma once
// Size and MD5 of a downloaded file, read in pieces.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace UpdateManager
{
class Check
{
public:
    static const size_t kMD5BufferSize;  // 8192

    // The file's size; 0 when it does not exist or cannot be examined.
    static int64_t ComputeSize(const boost::filesystem::path& file);
    // 32 lowercase hexadecimal digits; empty when the file does not exist or cannot be read whole.
    static std::string ComputeChecksum(const boost::filesystem::path& file);
    // Hexadecimal digests compared without regard to case; an empty text never matches.
    static bool SameChecksum(const std::string& a, const std::string& b);
};
}  // namespace UpdateManager
