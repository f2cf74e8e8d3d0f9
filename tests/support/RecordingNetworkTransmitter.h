// An INetworkTransmitter for tests: keeps every message handed to it with its cookie and its flat form at the
// time of sending, counts the batch and pending-data calls, and answers as the test chooses (output queue state,
// send status, undo keys).
#ifndef TESTS_SUPPORT_RECORDINGNETWORKTRANSMITTER_H
#define TESTS_SUPPORT_RECORDINGNETWORKTRANSMITTER_H

#include <functional>
#include <string>
#include <vector>

#include "qorvcommon/gateways/INetworkInterfaces.h"

namespace qorvcommon_test
{

class RecordingNetworkTransmitter : public qorvcommon::INetworkTransmitter
{
public:
   struct Sent
   {
      corvid::MessageRef msg;
      void* cookie = nullptr;
      std::vector<corvid::uint8> flat; // the message's flat form when it was handed over
      corvid::status_t result;         // what SendMessageToNetwork answered
   };

   struct UndoKeyRequest
   {
      corvid::uint32 whatCode = 0;
      const qorvcommon::IControlPointAddressSet* addresses = nullptr;
      const qorvcommon::IControlPointValueSet* values = nullptr;
      const qorvcommon::IControlPointAddressSet* otherAddresses = nullptr;
      std::string batchName;
   };

   // Everything handed to SendMessageToNetwork, failed sends included (see Sent::result).
   std::vector<Sent> sent;
   std::vector<void*> pendingCookies; // one entry per SetDataIsPending call
   std::vector<void*> beginCookies, endCookies;
   std::vector<UndoKeyRequest> undoKeyRequests;
   std::vector<std::string> batchNames; // CurrentBatchNameChanged arguments
   mutable int outputQueueQueries = 0;

   bool outputQueueEmpty = true;
   corvid::status_t sendResult; // answered by every send while failNextSends is 0
   int failNextSends = 0;       // the next this many sends answer B_IO_ERROR
   // When set, answers each send in place of the two above (called with the message and its index in sent).
   std::function<corvid::status_t(const corvid::MessageRef&, size_t)> answer;
   bool undoKeyIsBatchName = false;
   std::function<void()> onSetDataIsPending; // called from SetDataIsPending, when set

   void BeginNetworkSendBatch(void* cookie) override { beginCookies.push_back(cookie); }
   corvid::status_t SendMessageToNetwork(const corvid::MessageRef& msg, void* cookie) override;
   void EndNetworkSendBatch(void* cookie) override { endCookies.push_back(cookie); }
   bool IsOutputQueueEmpty(void* cookie) const override;
   void CurrentBatchNameChanged(const corvid::String& name) override { batchNames.push_back(name.Cstr()); }
   void SetDataIsPending(void* cookie) override;
   corvid::String GenerateUndoKeyForSet(corvid::uint32 whatCode, const qorvcommon::IControlPointAddressSet* addresses,
                                        const qorvcommon::IControlPointValueSet* values,
                                        const qorvcommon::IControlPointAddressSet* otherAddresses,
                                        const corvid::String& batchName) override;

   /** The messages that were sent successfully, in order. */
   std::vector<corvid::MessageRef> Delivered() const;

   /** The what-codes of the successfully sent messages as four-character texts, e.g. "qnt4". */
   std::vector<std::string> DeliveredCodes() const;

   int NumPendingCalls() const { return static_cast<int>(pendingCookies.size()); }

   void Reset();
};

/** A what-code as its four characters, the first from the most significant byte. */
std::string CodeText(corvid::uint32 code);

} // namespace qorvcommon_test

#endif
