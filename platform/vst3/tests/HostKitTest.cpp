// The host kit's fixed-capacity lists: points of one parameter share its queue until it is
// full, then take another; nothing is added past the capacity; Clear empties for the next block.
#include "vst3/HostKit.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using Velmara::Vst3Host::FixedEventList;
using Velmara::Vst3Host::FixedParameterChanges;

TEST(HostKit, ParameterChangesFillQueuesInOrderAndRefuseWhatDoesNotFit)
{
    FixedParameterChanges changes(2, 2);
    EXPECT_TRUE(changes.Add(7, 0, 0.1));
    EXPECT_TRUE(changes.Add(7, 5, 0.2));
    EXPECT_TRUE(changes.Add(7, 9, 0.3));   // the queue of 7 is full: a second one
    EXPECT_FALSE(changes.Add(8, 0, 0.5));  // no queue left
    EXPECT_TRUE(changes.Add(7, 12, 0.4));  // room in the second queue of 7
    EXPECT_FALSE(changes.Add(7, 13, 0.6));
    ASSERT_EQ(changes.getParameterCount(), 2);
    struct Point
    {
        int32 queue;
        int32 index;
        int32 offset;
        double value;
    };
    for (Point const p : {Point{0, 0, 0, 0.1}, Point{0, 1, 5, 0.2}, Point{1, 0, 9, 0.3}, Point{1, 1, 12, 0.4}})
    {
        IParamValueQueue* queue = changes.getParameterData(p.queue);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->getParameterId(), 7u);
        int32 offset = -1;
        ParamValue value = -1;
        ASSERT_EQ(queue->getPoint(p.index, offset, value), kResultOk);
        EXPECT_EQ(offset, p.offset);
        EXPECT_EQ(value, p.value);
    }
    EXPECT_EQ(changes.getParameterData(2), nullptr);

    changes.Clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    int32 index = -1;
    IParamValueQueue* queue = changes.addParameterData(8, index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue->getParameterId(), 8u);
    EXPECT_EQ(queue->getPointCount(), 0);  // a reused queue starts empty
}

TEST(HostKit, EventListKeepsItsCapacity)
{
    FixedEventList events(2);
    Event e{};
    e.type = Event::kNoteOnEvent;
    for (int32 offset : {3, 1})
    {
        e.sampleOffset = offset;
        EXPECT_EQ(events.addEvent(e), kResultOk);
    }
    EXPECT_EQ(events.addEvent(e), kResultFalse);
    ASSERT_EQ(events.getEventCount(), 2);
    Event out{};
    ASSERT_EQ(events.getEvent(1, out), kResultOk);
    EXPECT_EQ(out.sampleOffset, 1);
    EXPECT_EQ(events.getEvent(2, out), kResultFalse);
    events.Clear();
    EXPECT_EQ(events.getEventCount(), 0);
    EXPECT_EQ(events.addEvent(e), kResultOk);
}
