// The plug-in's parameter identifiers, short to name in test tables.
#pragma once

#include "plugin/PluginParametersBase.h"

inline const PluginParametersBase::Identifiers& ids()
{
   return PluginParametersBase::IDs();
}
