/*
 * A function-local static, so concurrent first calls still construct it once.
 */
#include "gui/Constants.h"

namespace Constants
{
const Gui& gui()
{
   static const Gui instance;
   return instance;
}
} // namespace Constants
