/*
 * Exercises a parameter's listener list and the order of steps when its value changes, then how a
 * parameter built from a descriptor takes on its fields. A recording subclass logs its specialised
 * step, and each recording listener notes how many such steps it could already see, so one vector
 * of calls shows both who was told and when. The threaded tests use their own listeners and check
 * that removal and notification can overlap on different threads. Listeners are registered by raw
 * pointer, so those a test leaves registered have to outlive their last notification.
 */
#include "LogCapture.h"

#include "Params/BaseParameter.h"
#include "Params/InternalParam.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

using namespace Velmara::WrapperLib;

namespace
{
// A parameter kind that only records its own step.
class TestParam : public BaseParameter
{
public:
    explicit TestParam(uint32_t id) : BaseParameter(id, false, {}) {}
    ParamValue const& GetParamValue() override { return mValue; }
    void SetValueSpecialized(ParamValue const& value, ControllerId source) override
    {
        mSpecialized.push_back({value.GetFloat(), source});
    }
    std::vector<std::pair<float, ControllerId>> mSpecialized;
};

struct Call
{
    int listener;
    uint32_t paramId;
    float value;
    ControllerId source;
    // Size of the parameter's `mSpecialized` when the listener ran; 1 after the first SetValue
    // proves the specialised step came before the notification.
    size_t specializedBefore;
    // Floats are compared exactly, which works because the test value 0.25 has an exact binary
    // form.
    bool operator==(Call const& o) const
    {
        return listener == o.listener && paramId == o.paramId && value == o.value && source == o.source &&
               specializedBefore == o.specializedBefore;
    }
};

class Listener : public IParamListener
{
public:
    // Keeps references to the vector and the parameter, so both must outlive the listener.
    Listener(int name, std::vector<Call>& calls, TestParam& param) : mName(name), mCalls(calls), mParam(param) {}
    void ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId source) override
    {
        mCalls.push_back({mName, paramId, value.GetFloat(), source, mParam.mSpecialized.size()});
        if (mOnCall)
            mOnCall();
    }
    int mName;
    std::vector<Call>& mCalls;
    TestParam& mParam;
    // Optional; runs after the call is recorded, so a callback that edits the list can't lose its
    // own entry.
    std::function<void()> mOnCall;
};

TEST(BaseParameter, NotifiesEveryListenerInOrderWithTheSource)
{
    TestParam param(42);
    std::vector<Call> calls;
    Listener a(1, calls, param), b(2, calls, param);
    param.AddListener(&a);
    param.AddListener(&b);
    param.AddListener(&a);

    param.SetValue(ParamValue(0.25f), 7);
    // `a` was added twice and is expected twice, at its own positions: 1, 2, 1.
    std::vector<Call> const expected = {{1, 42, 0.25f, 7, 1}, {2, 42, 0.25f, 7, 1}, {1, 42, 0.25f, 7, 1}};
    EXPECT_EQ(calls, expected) << "stored, specialised, then every listener, the maker's id included";
    ASSERT_EQ(param.mSpecialized.size(), 1u);
    EXPECT_EQ(param.mSpecialized[0].second, 7u);

    // Only the calls are cleared. `mSpecialized` keeps growing, so a full comparison here would
    // need 2 as its last field.
    calls.clear();
    param.SetValue(ParamValue(0.5f), kControllerIdHost);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].source, kControllerIdHost);
}

TEST(BaseParameter, RemoveTakesOneRegistration)
{
    LogCapture log({"internal"});
    TestParam param(1);
    std::vector<Call> calls;
    Listener a(1, calls, param), b(2, calls, param);
    param.AddListener(&a);
    param.AddListener(&b);
    param.AddListener(&a);
    // The list is a, b, a. Dropping the first `a` leaves b, a and gives 2, 1; dropping the last
    // would give 1, 2.
    param.RemoveListener(&a);
    param.Notify(kControllerIdPreset);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].listener, 2);
    EXPECT_EQ(calls[1].listener, 1);

    Listener stranger(3, calls, param);
    param.RemoveListener(&stranger);
    EXPECT_TRUE(log.Contains("could not find listener to remove BaseParameter.cpp:"));
    EXPECT_TRUE(log.Contains(" [ RemoveListener ] "));
    EXPECT_EQ(param.ListenerCount(), 2u);
}

TEST(BaseParameter, ListenersChangingTheListDuringARound)
{
    TestParam param(1);
    std::vector<Call> calls;
    Listener a(1, calls, param), b(2, calls, param), c(3, calls, param), late(4, calls, param);
    // a removes itself and adds `late`; b and c are still notified, and so is `late`.
    a.mOnCall = [&] {
        // Runs on the notifying thread, inside the call to `a`, so RemoveListener must not wait
        // for that call to end or the test would hang.
        param.RemoveListener(&a);
        param.AddListener(&late);
    };
    param.AddListener(&a);
    param.AddListener(&b);
    param.AddListener(&c);
    param.Notify(kControllerIdInternal);
    std::vector<int> order;
    for (Call const& call : calls)
        order.push_back(call.listener);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // Three registered, less `a`, plus `late`, makes three. `a` is gone by the second round, so
    // its callback doesn't add `late` again.
    EXPECT_EQ(param.ListenerCount(), 3u);

    calls.clear();
    param.Notify(kControllerIdInternal);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(BaseParameter, UnregisteringWaitsForACallInProgress)
{
    TestParam param(9);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> entered{false}, removing{false}, removed{false}, removedDuringCall{false};
    std::atomic<int> callsAfterRemoval{0};

    struct Blocking : IParamListener
    {
        std::function<void()> mBody;
        void ParamChangedNotification(uint32_t, ParamValue const&, ControllerId) override { mBody(); }
    } listener;
    listener.mBody = [&] {
        if (removed)
            ++callsAfterRemoval;
        entered = true;
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both a spurious wakeup and a release that came before the wait
        // began.
        released.wait(lock, [&] { return release; });
        // The remover runs meanwhile; it must not have finished while this call lasts.
        removedDuringCall = tavrin::test::WaitFor([&] { return removed.load(); }, std::chrono::milliseconds(200));
    };
    param.AddListener(&listener);

    std::thread worker([&] { param.SetValue(ParamValue(1.0f), kControllerIdAudioThread); });
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return entered.load(); }));
    std::thread ui([&] {
        // Set just before the removal, so it shows only that the thread has got this far; the 200
        // ms watch in the callback gives RemoveListener time to return early if it doesn't wait.
        removing = true;
        param.RemoveListener(&listener);
        removed = true;
    });
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return removing.load(); }));
    {
        // Changing the flag under the mutex keeps the notification from falling between the
        // callback's check and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    worker.join();
    ui.join();
    // Checked before the next SetValue, since a stray call made after the removal would set this
    // flag too.
    EXPECT_FALSE(removedDuringCall) << "RemoveListener returned while the listener was being called";
    param.SetValue(ParamValue(0.0f), kControllerIdAudioThread);
    EXPECT_EQ(callsAfterRemoval, 0);
}

TEST(BaseParameter, ConcurrentRegistrationAndNotification)
{
    TestParam param(3);
    std::atomic<bool> stop{false};
    std::atomic<int> notified{0};
    struct Counting : IParamListener
    {
        std::atomic<int>* mCount;
        void ParamChangedNotification(uint32_t, ParamValue const&, ControllerId) override { ++*mCount; }
    };
    std::vector<Counting> listeners(8);
    // Must come before any registration, because the worker's notifications dereference `mCount`.
    for (Counting& l : listeners)
        l.mCount = &notified;
    std::thread worker([&] {
        while (!stop)
            param.Notify(kControllerIdAudioThread);
    });
    // Every round adds and removes the same eight listeners, so the list must end empty however
    // the worker's notifications interleave.
    for (int round = 0; round < 200; ++round)
    {
        for (Counting& l : listeners)
            param.AddListener(&l);
        for (Counting& l : listeners)
            param.RemoveListener(&l);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(param.ListenerCount(), 0u);
}

TEST(InternalParam, TakesItsDescriptor)
{
    ParameterDescriptor descriptor;
    descriptor.mName = "MIDI Channel";
    descriptor.mDiscrete = true;
    descriptor.mItemTexts = {"1", "2"};
    descriptor.mDefaultValue = ParamValue(1.0f);
    InternalParam param(0x80000003u, descriptor);
    EXPECT_EQ(param.GetParamId(), 0x80000003u);
    EXPECT_EQ(param.GetTitle(), "MIDI Channel");
    EXPECT_TRUE(param.IsDiscrete());
    EXPECT_EQ(param.GetItemTexts().size(), 2u);
    EXPECT_EQ(param.GetParamValue().GetFloat(), 1.0f);
    // Differs from the default of 1, so reading back 0 shows that the set replaced it.
    param.SetValue(ParamValue(0.0f), kControllerIdInternal);
    EXPECT_EQ(param.GetParamValue().GetFloat(), 0.0f);

    ParameterDescriptor data;
    data.mName = "Blob";
    // The default value also fixes the size of a data parameter: 32 bytes here, read back without
    // any SetValue.
    data.mDefaultValue = ParamValue::ZeroedData(32);
    InternalParam blob(0x80000006u, data);
    EXPECT_EQ(blob.GetParamValue().GetDataSize(), 32u);
}
}  // namespace
