// Feeds arbitrary bytes to the content file reader as a whole file. Every reading starts on
// empty registries; the reading may fail, never crash, hang or grow without bound.
#include "FuzzSupport.h"
#include "Singleton.h"
#include "VelmaraProcessor/ContentLoader.h"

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = tavrin::fuzz::InputPath("content", ".xml");
    if (!tavrin::fuzz::WriteInput(path, data, size))
        return 0;

    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
    FuzzReader reader;
    reader.Read(path);
    return 0;
}
