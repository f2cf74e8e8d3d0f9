/*
 * Passes path parsing on to DatabasePathId, which sets the rules.
 */
#include "tessera/ITesseraClient.h"

#include "tessera/DatabasePathId.h"

bool ITesseraClient::getIntValueFromPath(const char* path, int& value)
{
   return DatabasePathId::parse(path, value);
}
