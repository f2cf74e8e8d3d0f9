// Argument lines and configuration files as Messages of string fields, and back.
//
// An argument is name=value or a bare word (a field holding the empty string); a name given several times collects
// its values in one field. Values with spaces are quoted; a quote is kept by a preceding backslash; '#' outside
// quotes starts a comment. A configuration file holds one argument line per line, and "begin <name>" ... "end"
// sections, each becoming a sub-message in the message field <name>.
#ifndef CORVID_SYSTEM_ARGUMENTPARSING_H
#define CORVID_SYSTEM_ARGUMENTPARSING_H

#include <cstdio>

#include "corvid/message/Message.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace corvid
{

/** One argument. Into a message, the name of a name=value argument is lower-cased unless caseSensitive (a bare
 *  word keeps its case), and a field of that name of another type is replaced. Into a queue the trimmed argument
 *  is appended as it stands. */
status_t ParseArg(const String& arg, Message& addTo, bool caseSensitive = false);
status_t ParseArg(const String& arg, Queue<String>& addTo, bool caseSensitive = false);

/** An argument line: "a=1 b = 2 "c=x y" # comment" gives a, b and c. Stops at the first failing argument. */
status_t ParseArgs(const String& line, Message& addTo, bool caseSensitive = false);
status_t ParseArgs(const String& line, Queue<String>& addTo, bool caseSensitive = false);

/** A command line: each element is one argument (a null element counts as empty). */
status_t ParseArgs(int argc, char** argv, Message& addTo, bool caseSensitive = false);
status_t ParseArgs(int argc, char** argv, Queue<String>& addTo, bool caseSensitive = false);

/** Each item is one argument. */
status_t ParseArgs(const Queue<String>& args, Message& addTo, bool caseSensitive = false);

/** A configuration file, from an open stream (lines of up to 2047 characters) or as text. A top-level "end" line
 *  ends the parse. Into a queue every line, begin and end lines included, is an argument line. Text holding
 *  nothing but line breaks gives B_BAD_ARGUMENT; sections nested deeper than 256 give B_BAD_DATA. */
status_t ParseFile(FILE* file, Message& addTo, bool caseSensitive = false);
status_t ParseFile(FILE* file, Queue<String>& addTo, bool caseSensitive = false);
status_t ParseFile(const String& text, Message& addTo, bool caseSensitive = false);
status_t ParseFile(const String& text, Queue<String>& addTo, bool caseSensitive = false);

/** The string fields as one argument line, in field order (fields of other types are left out). */
String UnparseArgs(const Message& args);

/** The items [startIndex, endIndex) joined by spaces; items with spaces are quoted. */
String UnparseArgs(const Queue<String>& args, uint32 startIndex = 0, uint32 endIndex = UINT32_MAX);

/** The message as a configuration file: string fields as lines, message fields as indented begin/end sections.
 *  A null stream gives B_BAD_ARGUMENT. */
status_t UnparseFile(const Message& msg, FILE* file);

/** As above into a string (empty on failure). */
String UnparseFile(const Message& msg);

/** Escapes quotes with a backslash and encloses the result in quotes when it holds a space, tab, CR, LF or '#'. */
String QuoteAndEscapeStringIfNecessary(const String& s);

/** Reads "host:port", "[ipv6]:port", or a host alone (a bare IPv6 address with several colons is a host). A port of
 *  0 leaves outPort unchanged; a port above 65535 gives B_BAD_ARGUMENT; no port gives B_BAD_ARGUMENT only when
 *  portRequired. */
status_t ParseConnectArg(const String& text, String& outHost, uint16& outPort, bool portRequired = false);

/** As above from string value argIndex of the field (its lookup error is returned). */
status_t ParseConnectArg(const Message& args, const String& fieldName, String& outHost, uint16& outPort,
                         bool portRequired = false, uint32 argIndex = 0);

/** The port in string value argIndex of the field; B_BAD_ARGUMENT unless it is a number in 1..65535. */
status_t ParsePortArg(const Message& args, const String& fieldName, uint16& outPort, uint32 argIndex = 0);

/** on/enable/enabled/true/t/y/yes/1 and off/disable/disabled/false/f/n/no/0 (trimmed, any case); otherwise
 *  defaultValue. */
bool ParseBool(const String& word, bool defaultValue = false);

/** Gathers messages into one batch: an empty batch becomes newMessage; a batch message ('!Pc=') gets newMessage
 *  added to its "!SnKy" field (at the front with prepend); any other message is replaced by a new batch message
 *  holding it and newMessage. On failure the batch is left as it was. */
status_t AssembleBatchMessage(MessageRef& batch, const MessageRef& newMessage, bool prepend = false);

} // namespace corvid

#endif
