#include "tessera/LostSystemWatch.h"

#include "tessera/ConnectionModuleNames.h"

LostSystemWatch::LostSystemWatch(std::function<void()> changed) : onChange(std::move(changed)) {}

LostSystemWatch::~LostSystemWatch()
{
   follow(nullptr);
}

void LostSystemWatch::follow(ITesseraConnectionModule* module)
{
   SetAutomationGateway(module != nullptr ? module->GetAutomationGateway() : nullptr);
   SetMixerGateway(module != nullptr ? module->GetMixerGateway() : nullptr, false);
   names = {};
   if (module != nullptr)
      names = {ConnectionModuleNames::displayNameOf(*module), ConnectionModuleNames::systemNameOf(*module)};
   wasUp = false;
   lost = {};
   // Links already up count as up from here: a later drop is a loss.
   update();
}

void LostSystemWatch::update()
{
   // Without a gateway the subscriber interfaces answer with the dummy ones, never connected.
   const bool up = IAutomationSubscriber::GetAutomationGateway()->IsConnected() &&
                   IControlPointValueSubscriber::GetMixerGateway()->IsConnected();
   wasUp = wasUp || up;
   const LostSystem now = (wasUp && !up) ? names : LostSystem{};
   if (now == lost) return;
   lost = now;
   if (onChange) onChange();
}
