// Shared pieces of the channel-subscriber tests: a client, a connection module with recording gateways, captured
// log lines, and values and database entries made in one call.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corvid/message/Message.h"
#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/RecordingChannelSubscriber.h"
#include "source/support/SpdlogCapture.h"

namespace channel_test
{

using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

inline ControlPointValue f32(float v)
{
   ControlPointValue value;
   value.SetValueFloat(v);
   return value;
}
inline ControlPointValue i32(int v)
{
   ControlPointValue value;
   value.SetValueInt32(v);
   return value;
}
inline ControlPointValue flag(bool v)
{
   ControlPointValue value;
   value.SetValueBool(v);
   return value;
}
inline ControlPointValue point(float x, float y)
{
   ControlPointValue value;
   value.SetValuePoint(corvid::Point(x, y));
   return value;
}

/** A database node as the automation gateway delivers it: a record with the name field. */
inline corvid::MessageRef namedEntry(const char* name)
{
   corvid::MessageRef msg = corvid::GetMessageFromPool(0);
   EXPECT_TRUE(msg() != nullptr);
   if (msg())
   {
      EXPECT_TRUE(msg()->AddString("o_name", name).IsOK());
   }
   return msg;
}

// The channel's addresses, written out token by token.
inline ControlPointAddress cueListPlayer(int player)
{
   return ControlPointAddress(0x8011, 0x8043, 0x8066, 0x8047, player);
}
inline ControlPointAddress systemLevel()
{
   return ControlPointAddress(0x8009, 0x8018);
}
inline ControlPointAddress position(int ch)
{
   return ControlPointAddress(0x80AA, 0x8035, ch);
}
inline ControlPointAddress idA(int ch)
{
   return ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8045, ch);
}
inline ControlPointAddress idB(int ch)
{
   return ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8046, ch);
}
inline ControlPointAddress crossfade(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x801D, ch);
}
inline ControlPointAddress spread(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x803B, ch);
}
inline ControlPointAddress rate(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x803D, ch);
}
inline ControlPointAddress trajectoryId(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x8047, ch);
}
inline ControlPointAddress trajectoryStatus(int ch)
{
   return ControlPointAddress(0x80AA, 0x8025, 0x806E, ch);
}
inline ControlPointAddress scratch(int index)
{
   return ControlPointAddress(0x8076, 0x804D, index);
}

class ChannelSubscriberTest : public ::testing::Test
{
protected:
   /** A subscriber named "Plugin Parameters", connected to the module and following the channel. */
   RecordingChannelSubscriber& connectedSubscriber(int channel)
   {
      subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Plugin Parameters");
      subscriber->subscribeToChannel(channel);
      client.announce(module);
      subscriber->events.clear();
      module.mixer.calls.clear();
      module.mixer.subscribed.clear();
      log.clear();
      return *subscriber;
   }

   void deliver(const ControlPointAddress& address, const ControlPointValue& value)
   {
      subscriber->ControlPointValueUpdated(address, value);
   }

   FakeTesseraClient client;
   FakeConnectionModule module;
   SpdlogCapture log;
   std::unique_ptr<RecordingChannelSubscriber> subscriber; // goes before the gateways it is registered with
};

} // namespace channel_test
