// Processors and controllers share one instance count; the last one to go ends the logger,
// and the next record makes a new one.

#include "FirstCtorLastDtor.h"
#include "LogCapture.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Velmara::WrapperLib::BaseController;
using Velmara::WrapperLib::BaseProcessor;

// A receiver on the logger that exists when it is made; detaches itself if that logger
// still exists at the end.
class Receiver : public tavrin::test::LogText
{
public:
    explicit Receiver(std::string const& confPath) : mLog(CSingleton<CLog>::getInstance())
    {
        mLog->reloadConf(confPath);
        mLog->SetOutput(this);
    }
    ~Receiver()
    {
        if (CSingleton<CLog>::peekInstance() == mLog)
            mLog->SetOutput(nullptr);
    }
    CLog* Log() const { return mLog; }

private:
    CLog* const mLog;
};

class InstanceLifetimeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(FirstCtorLastDtor::Count(), 0) << "an instance outlived an earlier test"; }

    std::string WriteConf(std::string const& conf)
    {
        tavrin::test::WriteFile(mDir.path() / "log.conf", conf);
        return (mDir.path() / "log.conf").string();
    }

    tavrin::test::TempDir mDir;
};

TEST_F(InstanceLifetimeTest, TheLoggerEndsWithTheLastProcessorOrController)
{
    struct Case
    {
        bool processorFirst;
    };
    for (Case const c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.processorFirst ? "processor first" : "controller first");
        std::string const conf = WriteConf("exit debug\n");
        {
            Receiver before(conf);
            auto* processor = new BaseProcessor(BaseProcessor::Files{});
            auto* controller = new BaseController(std::string(), std::string());
            EXPECT_EQ(FirstCtorLastDtor::Count(), 2);
            Steinberg::FUnknown* const p = static_cast<Steinberg::Vst::IAudioProcessor*>(processor);
            Steinberg::FUnknown* const q = static_cast<Steinberg::Vst::IEditController*>(controller);
            Steinberg::FUnknown* const first = c.processorFirst ? p : q;
            Steinberg::FUnknown* const last = c.processorFirst ? q : p;
            char const* const firstTrace = c.processorFirst ? "[ ~BaseProcessor ] instances 2" : "[ ~BaseController ] instances 2";
            char const* const lastTrace = c.processorFirst ? "[ ~BaseController ] instances 1" : "[ ~BaseProcessor ] instances 1";

            first->release();
            EXPECT_EQ(FirstCtorLastDtor::Count(), 1);
            ASSERT_EQ(CSingleton<CLog>::peekInstance(), before.Log());
            VLOG_DEBUG("exit", "between the two");
            EXPECT_TRUE(before.Contains(firstTrace)) << before.Text();
            EXPECT_TRUE(before.Contains("| between the two\n")) << before.Text();

            last->release();
            EXPECT_EQ(FirstCtorLastDtor::Count(), 0);
            EXPECT_EQ(CSingleton<CLog>::peekInstance(), nullptr);
            // The last exit trace came out in the ended logger's final drain.
            EXPECT_TRUE(before.Contains(lastTrace)) << before.Text();

            // A record after the end makes a new logger that works as the first one did.
            Receiver after(conf);
            VLOG_DEBUG("exit", "after the end");
            EXPECT_TRUE(after.Contains("| after the end\n")) << after.Text();
            EXPECT_FALSE(before.Contains("after the end")) << before.Text();
        }
        CSingleton<CLog>::getInstance()->reloadConf(std::string());
    }
}

// The call sites keep their category thresholds; every new logger reads log.conf again,
// and a site must follow the new reading, whichever way the threshold moved.
TEST_F(InstanceLifetimeTest, CallSitesFollowTheConfigurationOfEachNewLogger)
{
    struct Round
    {
        char const* conf;
        bool traced;  // the constructors' debug traces in "init"
    };
    Round const rounds[] = {{"init debug\nexit error\n", true},
                            {"init error\nexit error\n", false},
                            {"exit error\ninit debug\n", true}};
    for (Round const& round : rounds)
    {
        SCOPED_TRACE(round.conf);
        Receiver receiver(WriteConf(round.conf));
        auto* processor = new BaseProcessor(BaseProcessor::Files{});
        auto* controller = new BaseController(std::string(), std::string());
        VLOG_ERROR("init", "control");
        processor->release();
        controller->release();
        ASSERT_EQ(CSingleton<CLog>::peekInstance(), nullptr);
        std::string const text = receiver.Text();
        EXPECT_NE(text.find("| control\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("[ BaseProcessor ] ") != std::string::npos, round.traced) << text;
        EXPECT_EQ(text.find("[ BaseController ] instances 2") != std::string::npos, round.traced) << text;
        EXPECT_EQ(text.find("~Base"), std::string::npos) << text;
    }
}
}  // namespace
