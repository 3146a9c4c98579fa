// Reads arbitrary bytes as a stored ZIP archive. A refused archive must end in a
// CException; an accepted one must write back and read again to the same entries.
#include "Exception.h"
#include "ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    zip::ZipFile zipFile;
    try
    {
        zipFile << input;
    }
    catch (const CException&)
    {
        return 0;
    }

    std::ostringstream output;
    output << zipFile;
    std::istringstream again(output.str());
    zip::ZipFile copy;
    copy << again;
    if (copy.GetDatas() != zipFile.GetDatas() || copy.GetDirectories().size() != zipFile.GetDirectories().size())
        std::abort();
    return 0;
}
