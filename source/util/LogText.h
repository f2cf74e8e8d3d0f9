// Text that a log line carries from outside (a peer's system name, an address, a saved session, a library line) is
// written so that the line stays one line of valid UTF-8: control characters (C0, DEL and the C1 range) and bytes
// that are not part of valid UTF-8 become "\xNN", one per byte. Valid UTF-8 stays as it is; a backslash too (a text
// that spells "\x0a" itself stays inside its line all the same). A name from outside (a system's, a session's, an
// address typed or saved) goes in a line quoted, so that nothing in it can end it early and make the rest read as the
// line's own words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace LogText
{

/** The length in bytes of the valid UTF-8 character (shortest form, no surrogate, up to U+10FFFF) that begins at the
 *  byte at, or 0 when none does there. */
std::size_t characterLength(std::string_view text, std::size_t at) noexcept;

/** The length of the text's leading part that is written as it stands (the whole text when nothing is escaped). */
std::size_t cleanLength(std::string_view text) noexcept;

/** The text in its written form: the text itself when nothing in it is escaped (the usual case: one scan, no copy),
 *  else its escaped copy, made in storage. */
std::string_view written(std::string_view text, std::string& storage);

/** A name as a line carries it: in double quotes, each quote and backslash inside preceded by a backslash, the rest in
 *  its written form. The name ends at the first quote that no backslash precedes, whatever it holds: a name that
 *  holds "] is gone" cannot make its line say something of another name. */
std::string quoted(std::string_view name);

} // namespace LogText
