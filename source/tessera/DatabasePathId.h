// The numeric id at the end of an automation-database path ("default/maps/12"); no JUCE, so that the fuzz
// harness can build it alone.
#pragma once

namespace DatabasePathId
{

/** Parses the decimal number after the last '/' of the path (strtol rules: leading white space and a sign
 *  allowed, trailing characters ignored). False, leaving value as it was, for a null path, no '/', nothing after
 *  it, no digit or a number outside the int range. */
bool parse(const char* path, int& value);

} // namespace DatabasePathId
