// Virtual table slots of the engine interfaces, read from member function pointers
// (Itanium C++ ABI: a virtual member's pointer holds 1 + its byte offset in the table).

#include "VelmaraProcessor/IProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Velmara::Processor;

namespace
{
template <class F>
long Slot(F function)
{
    static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t), "Itanium member function pointer");
    ptrdiff_t words[2];
    std::memcpy(words, &function, sizeof(words));
    if ((words[0] & 1) == 0)
        return -1; // not virtual
    return static_cast<long>((words[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

// A virtual operation declared after the destructor shows where the destructor's two slots end.
struct HandlerProbe : IProcessorHandler
{
    virtual void After() {}
};
struct ProcessorProbe : IProcessor
{
    virtual void After() {}
};
struct FactoryProbe : IProcessorFactory
{
    virtual void After() {}
};

TEST(ProcessorInterface, ProcessorSlots)
{
    EXPECT_EQ(Slot(&IProcessor::GetInfo), 0);
    EXPECT_EQ(Slot(&IProcessor::Process), 1);
    EXPECT_EQ(Slot(&IProcessor::SetUpProcessing), 2);
    EXPECT_EQ(Slot(&IProcessor::Init), 3);
    EXPECT_EQ(Slot(&IProcessor::Terminate), 4);
    EXPECT_EQ(Slot(&IProcessor::SetState), 5);
    EXPECT_EQ(Slot(&IProcessor::GetState), 6);
    EXPECT_EQ(Slot(&IProcessor::GetParameter), 7);
    EXPECT_EQ(Slot(&IProcessor::SetParameter), 8);
    EXPECT_EQ(Slot(&IProcessor::GetParameterInfo), 9);
    EXPECT_EQ(Slot(&ProcessorProbe::After), 12) << "destructor in slots 10-11";
}

TEST(ProcessorInterface, HandlerSlots)
{
    EXPECT_EQ(Slot(&IProcessorHandler::Log128), 0);
    EXPECT_EQ(Slot(&IProcessorHandler::Dump), 1);
    EXPECT_EQ(Slot(&HandlerProbe::After), 4) << "destructor in slots 2-3";
}

TEST(ProcessorInterface, FactorySlots)
{
    EXPECT_EQ(Slot(&IProcessorFactory::CreateProcessor), 0);
    EXPECT_EQ(Slot(&FactoryProbe::After), 3) << "destructor in slots 1-2";
}

TEST(ProcessorInterface, ParamInfoPrefill)
{
    ParamInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    info.Prefill();
    for (char c : info.mName)
        ASSERT_EQ(c, 0);
    EXPECT_EQ(info.mMinValue, 0.0f);
    EXPECT_EQ(info.mMaxValue, 1.0f);
    EXPECT_EQ(info.mValuesNb, 0u);
    EXPECT_EQ(info.mUnit, 0);
    EXPECT_EQ(info.mType, ParamInfo::kFloat);
    EXPECT_EQ(info.mDefaultValue, 0.0);
}
}  // namespace
