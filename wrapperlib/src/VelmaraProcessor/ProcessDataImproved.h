#pragma once
// A block record with a diagnostic dump. Not for the audio thread: the dump logs.

#include "VelmaraProcessor/IProcessor.h"

namespace Velmara
{
namespace WrapperLib
{
struct ProcessDataImproved : Processor::ProcessData
{
    ProcessDataImproved() : Processor::ProcessData() {}
    explicit ProcessDataImproved(Processor::ProcessData const& data) : Processor::ProcessData(data) {}

    // Logs (info, "process") every count, the channel pointers and the samples of each channel
    // four to a line.
    void Dump() const;
};
}  // namespace WrapperLib
}  // namespace Velmara
