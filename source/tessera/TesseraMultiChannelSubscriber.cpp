/*
 * Turns the name values a mixer gateway delivers into tesseraChannelNameUpdated calls. The
 * constructor registers with the client, whose coreConnectionModuleCreated call then sets the
 * gateway and subscribes the names as one address block. Values come back through
 * ControlPointValueUpdated, which drops other categories and negative indices before decoding the
 * text as UTF-8.
 */
#include "tessera/TesseraMultiChannelSubscriber.h"

#include "util/LogRate.h"

#include "qorvcommon/sets/BlockAddressSet.h"

using namespace qorvcommon;

namespace
{
constexpr int tokenMatrixRow = 0x80AA;
constexpr int tokenName = 0x8026;
} // namespace

TesseraMultiChannelSubscriber::TesseraMultiChannelSubscriber(ITesseraClient& c) : client(c)
{
   client.addListener(this);
}

TesseraMultiChannelSubscriber::~TesseraMultiChannelSubscriber()
{
   // Leaves the client first, so that no new module can set a gateway again after the next line
   // has cleared it.
   client.removeListener(this);
   SetMixerGateway(nullptr, false);
}

void TesseraMultiChannelSubscriber::coreConnectionModuleCreated(ITesseraConnectionModule& module)
{
   SetMixerGateway(module.GetMixerGateway(), false);
   // Both ends belong to the block: 32 channels give indices 0 to 31.
   const BlockAddressSet names(ControlPointAddress(tokenMatrixRow, tokenName, 0),
                               ControlPointAddress(tokenMatrixRow, tokenName, numChannels - 1));
   (void)GetMixerGateway()->AddMixerSubscription(names, this);
}

void TesseraMultiChannelSubscriber::ControlPointValueUpdated(const ControlPointAddress& address,
                                                             const ControlPointValue& value)
{
   if (!address.CategoryMatches(ControlPointAddress(tokenMatrixRow, tokenName))) return;

   const int index = address.GetNthIndexValue(0, 0);
   if (index < 0)
   {
      TESSERIX_LOG_RATED_ERROR(logRate, "Invalid channel index: {}", index);
      return;
   }
   tesseraChannelNameUpdated(index, juce::String::fromUTF8(value.GetValueString().Cstr()));
}
