// Tells when the system an instance is connected to is lost: both links of its connection module were up together
// and one of them is down now, while the module reconnects by itself. A module whose links were never up together is
// still connecting, not lost. Message thread: the gateways tell their subscribers there.
#pragma once

#include <functional>

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "tessera/ITesseraClientSubscriber.h"
#include "tessera/ITesseraConnectionModule.h"

class LostSystemWatch : private qorvcommon::IAutomationSubscriber, private qorvcommon::IControlPointValueSubscriber
{
public:
   using LostSystem = ITesseraClientSubscriber::LostSystem;

   /** onChange runs whenever what getLost() answers changes through a link's change (follow() never runs it). */
   explicit LostSystemWatch(std::function<void()> onChange);
   ~LostSystemWatch() override;

   LostSystemWatch(const LostSystemWatch&) = delete;
   LostSystemWatch& operator=(const LostSystemWatch&) = delete;

   /** Follows the module's links from now on, as never up yet; null follows none. The module outlives the
    *  following: follow another one (or none) before it goes. */
   void follow(ITesseraConnectionModule* module);

   /** The followed module's system while it is lost; one that is not lost otherwise. */
   const LostSystem& getLost() const { return lost; }

private:
   void AutomationGatewayConnectionStateChanged() override { update(); }
   void MixerGatewayConnectionStateChanged() override { update(); }
   void update();

   std::function<void()> onChange;
   LostSystem names; // the followed module's, said once it is lost
   bool wasUp = false;
   LostSystem lost;
};
