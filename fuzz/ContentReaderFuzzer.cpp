// Feeds arbitrary bytes to the content file reader as a whole file. Every reading starts on
// empty registries; the reading may fail, never crash, hang or grow without bound.
#include "Singleton.h"
#include "VelmaraProcessor/ContentLoader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace Velmara::WrapperLib;

namespace
{
class FuzzReader : public ContentLoader
{
public:
    int Read(const std::string& path)
    {
        mPath = path;
        return ReadContent();
    }
};

const std::string& InputPath()
{
    static const std::string path = "/tmp/tavrin-content-fuzz-" + std::to_string(getpid()) + ".xml";
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
    FuzzReader reader;
    reader.Read(InputPath());
    return 0;
}
