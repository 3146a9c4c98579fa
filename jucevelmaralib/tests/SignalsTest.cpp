/*
 * Tests how SignalConnector joins a named signal of a Signals object to a named slot of a Slots
 * object. Source and Destination register their members under names, Connect looks up both names
 * and compares their types, and firing the boost signal then runs the slot, which appends to a
 * trace the test can compare. Besides the plain path, the tests cover refused and duplicate
 * connections, the order of calls, the end of either side's life and names registered twice.
 * Refusals are checked twice over: by the return value and by the log.
 */
#include "DeclarativeUI/Signals.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;

namespace
{
// Both categories are needed: the type mismatch is looked for under "description", the duplicate
// connection and the second registration under "internal".
const char* const kLogConf = "internal debug\ndescription debug\n";

struct Source : Signals
{
    boost::signals2::signal<void(std::string const&)> mouseDown;
    boost::signals2::signal<void()> clicked;
    boost::signals2::signal<void(double)> moved;
    Source()
    {
        // The signature is given twice, as template argument and as FunctionType, so keep the two
        // in step when adding a signal. The table gets the address of the member, which is why
        // firing the member directly reaches the connected slots.
        RegisterSignal<void(std::string const&)>("MouseDown", FunctionType::kString, &mouseDown);
        RegisterSignal<void()>("Clicked", FunctionType::kVoid, &clicked);
        RegisterSignal<void(double)>("Moved", FunctionType::kDouble, &moved);
    }
};

// Slots that write "tag:value" into the caller's trace, so a test with several destinations can
// tell who was called. The trace is held by pointer and must outlive the object; the lambdas also
// capture this, so they must not run once the object is gone.
struct Destination : Slots
{
    std::vector<std::string>* trace;
    explicit Destination(std::vector<std::string>* t, const std::string& tag = "d") : trace(t)
    {
        RegisterSlot<void(int)>("OpenOrClose", FunctionType::kInt,
                                [this, tag](int v) { trace->push_back(tag + ":open" + std::to_string(v)); });
        RegisterSlot<void(std::string const&)>("Show", FunctionType::kString,
                                               [this, tag](std::string const& s) { trace->push_back(tag + ":" + s); });
        RegisterSlot<void()>("Toggle", FunctionType::kVoid, [this, tag] { trace->push_back(tag + ":toggle"); });
    }
};
}  // namespace

TEST(SignalConnector, RefusalTable)
{
    struct Case
    {
        const char* signal;
        const char* slot;
        std::vector<const char*> lines;   // expected in the log
        std::vector<const char*> absent;  // must not be in the log
    };
    // The first row stops at the missing signal, so the slot is not even looked up and its message
    // must be absent. In the last row both names exist, but a string signal meets an int slot.
    const Case cases[] = {
        {"NoSuchSignal", "Show",
         {"Signals:", "[ GetSignal ] this signal is not registered: NoSuchSignal",
          "[ Connect ] This signal or slot does not exist in this component"},
         {"this slot is not registered"}},
        {"MouseDown", "NoSuchSlot",
         {"[ GetSlot ] this slot is not registered: NoSuchSlot",
          "[ Connect ] This signal or slot does not exist in this component"},
         {}},
        {"MouseDown", "OpenOrClose", {"| description     | error  | Signals:", "This signal type is not compatible with this slot type"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.signal) + " -> " + c.slot);
        LogCapture log(kLogConf);
        std::vector<std::string> trace;
        Source source;
        Destination destination(&trace);
        EXPECT_FALSE(SignalConnector(&source, &destination).Connect(c.signal, c.slot));
        for (const char* line : c.lines)
            EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
        for (const char* line : c.absent)
            EXPECT_FALSE(log.Contains(line)) << line;
        // Fires the signal after the refusal to show that no connection was left behind. In the
        // first row this is a signal that was not asked for.
        source.mouseDown("x");
        EXPECT_TRUE(trace.empty());
    }
}

TEST(SignalConnector, DuplicateConnectionIsRefusedAndRunsOnce)
{
    LogCapture log(kLogConf);
    std::vector<std::string> trace;
    Source source;
    Destination destination(&trace);
    EXPECT_TRUE(SignalConnector(&source, &destination).Connect("MouseDown", "Show"));
    // A fresh connector still knows about the first connection, so that knowledge does not live in
    // the connector object.
    EXPECT_FALSE(SignalConnector(&source, &destination).Connect("MouseDown", "Show"));
    EXPECT_TRUE(log.Contains("| internal        | error  | Signals:"));
    EXPECT_TRUE(log.Contains("[ Connect ] connection already exists"));
    source.mouseDown("a");
    // One entry, not two: the refused call did not add a second run of the slot.
    EXPECT_EQ(trace, std::vector<std::string>{"d:a"});
}

TEST(SignalConnector, SlotsRunInConnectionOrder)
{
    std::vector<std::string> trace;
    Source source;
    Destination second(&trace, "second"), first(&trace, "first");
    source.clicked();  // no connection yet: nothing happens
    ASSERT_TRUE(SignalConnector(&source, &second).Connect("Clicked", "Toggle"));
    ASSERT_TRUE(SignalConnector(&source, &first).Connect("Clicked", "Toggle"));
    source.clicked();
    // The tags are named against the order of the Connect calls, so the result can only match if
    // the slots run as they were connected.
    EXPECT_EQ(trace, (std::vector<std::string>{"second:toggle", "first:toggle"}));
}

TEST(SignalConnector, DestroyedDestinationIsNotReached)
{
    std::vector<std::string> trace;
    Source source;
    auto gone = std::make_unique<Destination>(&trace, "gone");
    Destination kept(&trace, "kept");
    ASSERT_TRUE(SignalConnector(&source, gone.get()).Connect("MouseDown", "Show"));
    ASSERT_TRUE(SignalConnector(&source, &kept).Connect("MouseDown", "Show"));
    // The registered lambda captured the destroyed object, so running it from here on would use
    // freed memory. The connection has to end together with the destination, without any call by
    // the test.
    gone.reset();
    source.mouseDown("b");
    EXPECT_EQ(trace, std::vector<std::string>{"kept:b"});
    // The count shows that the dead connection has left the signal and is not merely silent.
    EXPECT_EQ(source.mouseDown.num_slots(), 1u);

    // A new destination (possibly at the same address) can be connected again.
    auto again = std::make_unique<Destination>(&trace, "again");
    // If a record of the old connection survived under a reused address, this call would be
    // refused as a duplicate.
    EXPECT_TRUE(SignalConnector(&source, again.get()).Connect("MouseDown", "Show"));
}

TEST(SignalConnector, DestroyedSourceLeavesDestinationUsable)
{
    std::vector<std::string> trace;
    Destination destination(&trace);
    {
        // The inner scope ends the source first, while the destination still has a connection from
        // it.
        Source source;
        ASSERT_TRUE(SignalConnector(&source, &destination).Connect("Clicked", "Toggle"));
    }
    Source other;
    // The same pair of names as before is accepted, since it comes from another source. The single
    // trace entry below shows that the slot runs once.
    EXPECT_TRUE(SignalConnector(&other, &destination).Connect("Clicked", "Toggle"));
    other.clicked();
    EXPECT_EQ(trace, std::vector<std::string>{"d:toggle"});
}

TEST(SignalTables, SecondRegistrationKeepsTheFirst)
{
    LogCapture log(kLogConf);
    std::vector<std::string> trace;
    Destination destination(&trace);
    // Differs from the constructor's "Toggle" only in what it writes, so the trace at the end
    // tells which of the two was kept.
    destination.RegisterSlot<void()>("Toggle", FunctionType::kVoid, [&] { trace.push_back("second"); });
    EXPECT_TRUE(log.Contains("[ RegisterSlot ] slot is registered for the second time : Toggle"));
    EXPECT_TRUE(log.Contains("| internal        | warning | Signals:"));

    Source source;
    boost::signals2::signal<void()> other;
    source.RegisterSignal<void()>("Clicked", FunctionType::kVoid, &other);
    EXPECT_TRUE(log.Contains("[ RegisterSignal ] signal is registered for the second time : Clicked"));
    ASSERT_TRUE(SignalConnector(&source, &destination).Connect("Clicked", "Toggle"));
    // The rejected signal was not put into the table, so firing it reaches nothing, even though
    // "Clicked" is now connected.
    other();
    EXPECT_TRUE(trace.empty());
    source.clicked();
    EXPECT_EQ(trace, std::vector<std::string>{"d:toggle"});

    SignalInfo info;
    // GetSignal reports success by its return value and fills in the info, here with the name and
    // type given at registration.
    ASSERT_TRUE(source.GetSignal("Moved", info));
    EXPECT_EQ(info.mName, "Moved");
    EXPECT_EQ(info.mType, FunctionType::kDouble);
}

TEST(SignalConnector, AllEightSignatures)
{
    // One object serves as both source and destination. Signals and slots can share the names "0"
    // to "7" because they are registered in separate tables.
    struct All : Signals, Slots
    {
        boost::signals2::signal<void()> s0;
        boost::signals2::signal<void(int)> s1;
        boost::signals2::signal<void(int, int)> s2;
        boost::signals2::signal<void(std::string const&)> s3;
        boost::signals2::signal<void(std::string const&, std::string const&)> s4;
        boost::signals2::signal<void(std::string const&, int)> s5;
        boost::signals2::signal<void(double)> s6;
        boost::signals2::signal<void(double, double)> s7;
        std::string got;
        All()
        {
            RegisterSignal<void()>("0", FunctionType::kVoid, &s0);
            RegisterSignal<void(int)>("1", FunctionType::kInt, &s1);
            RegisterSignal<void(int, int)>("2", FunctionType::kIntInt, &s2);
            RegisterSignal<void(std::string const&)>("3", FunctionType::kString, &s3);
            RegisterSignal<void(std::string const&, std::string const&)>("4", FunctionType::kStringString, &s4);
            RegisterSignal<void(std::string const&, int)>("5", FunctionType::kStringInt, &s5);
            RegisterSignal<void(double)>("6", FunctionType::kDouble, &s6);
            RegisterSignal<void(double, double)>("7", FunctionType::kDoubleDouble, &s7);
            RegisterSlot<void()>("0", FunctionType::kVoid, [this] { got += "v"; });
            RegisterSlot<void(int)>("1", FunctionType::kInt, [this](int a) { got += std::to_string(a); });
            RegisterSlot<void(int, int)>("2", FunctionType::kIntInt,
                                         [this](int a, int b) { got += std::to_string(a + b); });
            RegisterSlot<void(std::string const&)>("3", FunctionType::kString,
                                                   [this](std::string const& a) { got += a; });
            RegisterSlot<void(std::string const&, std::string const&)>(
                "4", FunctionType::kStringString, [this](std::string const& a, std::string const& b) { got += a + b; });
            RegisterSlot<void(std::string const&, int)>(
                "5", FunctionType::kStringInt, [this](std::string const& a, int b) { got += a + std::to_string(b); });
            // The cast drops the fraction, so 5.5 is written as "5" and not with the six decimals
            // std::to_string gives a double.
            RegisterSlot<void(double)>("6", FunctionType::kDouble, [this](double a) { got += std::to_string(int(a)); });
            RegisterSlot<void(double, double)>("7", FunctionType::kDoubleDouble,
                                               [this](double a, double b) { got += std::to_string(int(a * b)); });
        }
    } all;
    for (const char* name : {"0", "1", "2", "3", "4", "5", "6", "7"})
        EXPECT_TRUE(SignalConnector(&all, &all).Connect(name, name)) << name;
    all.s0();
    all.s1(1);
    all.s2(1, 1);
    all.s3("a");
    all.s4("b", "c");
    all.s5("d", 4);
    all.s6(5.5);
    all.s7(2.0, 3.0);
    // Piece by piece: "v", "1", 1+1 = "2", "a", "b"+"c", "d"+"4", 5.5 cut to "5" and 2*3 = "6". A
    // slot that was skipped, run twice or given swapped strings would change the text.
    EXPECT_EQ(all.got, "v12abcd456");
}
