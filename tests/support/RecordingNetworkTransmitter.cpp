/*
 * Records what is handed to the transmitter and picks the answer the test has set up. A send is
 * logged whether it succeeds or fails, and Delivered() and DeliveredCodes() later filter that log
 * by the stored result.
 */
#include "support/RecordingNetworkTransmitter.h"

namespace qorvcommon_test
{

using namespace corvid;

status_t RecordingNetworkTransmitter::SendMessageToNetwork(const MessageRef& msg, void* cookie)
{
   Sent s;
   s.msg = msg;
   s.cookie = cookie;
   if (msg())
   {
      // Flattened now because the message is held by reference and could be changed after the
      // send. A null message leaves flat empty.
      s.flat.resize(msg()->FlattenedSize());
      msg()->Flatten(s.flat.data());
   }
   if (answer)
      s.result = answer(msg, sent.size());
   else if (failNextSends > 0)
   {
      failNextSends--;
      s.result = B_IO_ERROR;
   }
   else
      s.result = sendResult;
   sent.push_back(s);
   return s.result;
}

bool RecordingNetworkTransmitter::IsOutputQueueEmpty(void* cookie) const
{
   (void)cookie;
   outputQueueQueries++;
   return outputQueueEmpty;
}

void RecordingNetworkTransmitter::SetDataIsPending(void* cookie)
{
   pendingCookies.push_back(cookie);
   // Runs after the cookie is stored, so the callback already sees this call counted.
   if (onSetDataIsPending) onSetDataIsPending();
}

String RecordingNetworkTransmitter::GenerateUndoKeyForSet(uint32 whatCode,
                                                          const qorvcommon::IControlPointAddressSet* addresses,
                                                          const qorvcommon::IControlPointValueSet* values,
                                                          const qorvcommon::IControlPointAddressSet* otherAddresses,
                                                          const String& batchName)
{
   undoKeyRequests.push_back({whatCode, addresses, values, otherAddresses, batchName.Cstr()});
   return undoKeyIsBatchName ? batchName : String();
}

std::vector<MessageRef> RecordingNetworkTransmitter::Delivered() const
{
   std::vector<MessageRef> ret;
   for (const Sent& s : sent)
      if (s.result.IsOK()) ret.push_back(s.msg);
   return ret;
}

std::vector<std::string> RecordingNetworkTransmitter::DeliveredCodes() const
{
   std::vector<std::string> ret;
   for (const MessageRef& m : Delivered()) ret.push_back(m() ? CodeText(m()->what) : std::string("(null)"));
   return ret;
}

void RecordingNetworkTransmitter::Reset()
{
   // Clears the records but keeps the configured answers, including any remaining failNextSends.
   sent.clear();
   pendingCookies.clear();
   beginCookies.clear();
   endCookies.clear();
   undoKeyRequests.clear();
   batchNames.clear();
   outputQueueQueries = 0;
}

std::string CodeText(uint32 code)
{
   std::string ret;
   // Code 0x716E7434 gives 0x71, 0x6E, 0x74, 0x34, which is "qnt4".
   for (int shift = 24; shift >= 0; shift -= 8) ret += static_cast<char>((code >> shift) & 0xFF);
   return ret;
}

} // namespace qorvcommon_test
