// Text that a log line carries from outside (a peer's system name, an address, a saved session, a library line) is
// written so that the line stays one line of valid UTF-8: control characters (C0, DEL and the C1 range) and bytes
// that are not part of valid UTF-8 become "\xNN", one per byte. Valid UTF-8 stays as it is; a backslash too (a text
// that spells "\x0a" itself stays inside its line all the same).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace LogText
{

/** The length of the text's leading part that is written as it stands (the whole text when nothing is escaped). */
std::size_t cleanLength(std::string_view text) noexcept;

/** The text in its written form: the text itself when nothing in it is escaped (the usual case: one scan, no copy),
 *  else its escaped copy, made in storage. */
std::string_view written(std::string_view text, std::string& storage);

} // namespace LogText
