#include "tessera/JUCECallbackMechanism.h"
