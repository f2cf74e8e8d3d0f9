// A receiver and an address space whose methods record, in order, which of them ran and what they were given.
#ifndef QORVCOMMON_TESTS_OSC_OSCRECEIVERFIXTURE_H
#define QORVCOMMON_TESTS_OSC_OSCRECEIVERFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OSCTestPackets.h"
#include "qorvcommon/osc/OSCReceiver.h"

namespace osc_test
{

// Tests register methods by name and feed in raw packet bytes; each method that is dispatched
// lands in Record, which finds its way back to the fixture through the method's context and
// appends to calls. The state, root and calls carry over from packet to packet within a test, so a
// test clears calls itself between steps.
class ReceiverFixture : public ::testing::Test
{
protected:
   struct Call
   {
      std::string method;
      Bytes arguments;
      // Not a copy: it points into the packet, so use it only while the test still holds a
      // reference to that packet.
      const qorvcommon::OSCClientKey* clientKey;
   };

   struct MethodContext
   {
      ReceiverFixture* fixture;
      std::string name;
   };

   static void Record(const qorvcommon::OSCMethodCallbackArgs& args)
   {
      const MethodContext* ctx = static_cast<const MethodContext*>(args.context);
      const corvid::uint8* p = reinterpret_cast<const corvid::uint8*>(args.arguments);
      // The arguments are copied, so they outlive the packet; a null pointer with size 0 gives
      // empty Bytes.
      ctx->fixture->calls.push_back({ctx->name, Bytes(p, p + args.argumentSize), args.clientKey});
   }

   void AddMethod(const char* name)
   {
      // Allocated one by one, so the pointer given to the method stays valid when the vector
      // grows.
      _contexts.push_back(std::make_unique<MethodContext>(MethodContext{this, name}));
      ASSERT_TRUE(root.AddMethod(corvid::Ref<qorvcommon::OSCMethod>(
                                     new qorvcommon::OSCMethod(Record, _contexts.back().get(), name)))
                      .IsOK());
   }

   qorvcommon::OSCPacketBufferRef MakePacket(const Bytes& bytes,
                                             const qorvcommon::OSCClientKey& sender = qorvcommon::OSCClientKey())
   {
      qorvcommon::OSCPacketBufferRef p =
          qorvcommon::OSCAllocPacketBuffer(static_cast<corvid::uint32>(bytes.size()), sender);
      // EXPECT, since ASSERT cannot return from a non-void function.
      EXPECT_NE(p(), nullptr);
      if (p()) memcpy(p()->packetData, bytes.data(), bytes.size());
      return p;
   }

   // A bundle due later only joins the queue in state, leaving calls unchanged for now.
   void Accept(const Bytes& bytes) { qorvcommon::OSCAcceptPacket(state, root, MakePacket(bytes)); }

   std::vector<std::string> Methods() const
   {
      std::vector<std::string> ret;
      for (const Call& c : calls) ret.push_back(c.method);
      return ret;
   }

   qorvcommon::OSCReceiveState state;
   qorvcommon::OSCContainer root;
   std::vector<Call> calls;

private:
   std::vector<std::unique_ptr<MethodContext>> _contexts;
};

using Names = std::vector<std::string>;

} // namespace osc_test

#endif
