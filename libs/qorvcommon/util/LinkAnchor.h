// Keeps an object file of the static library in every program that links the library.
//
// A linker takes an object file out of a static library only when the program refers to something in it. A source
// whose only job is done by a static initializer (installing a catalogue behind a lookup hook, registering a class
// with a factory) is referred to by nobody, so its object would be dropped and its initializer never run. Such a
// source states QORVCOMMON_LINK_ANCHOR(UniqueName) once, at namespace scope: the macro defines the C function
// qorvcommon_link_anchor_UniqueName, and libs/qorvcommon/CMakeLists.txt finds every such line and makes every program
// that links qorvcommon ask the linker for that symbol (--undefined), which pulls the object in.
#ifndef QORVCOMMON_UTIL_LINKANCHOR_H
#define QORVCOMMON_UTIL_LINKANCHOR_H

#define QORVCOMMON_LINK_ANCHOR(name)                                                                                   \
   extern "C" void qorvcommon_link_anchor_##name();                                                                    \
   extern "C" void qorvcommon_link_anchor_##name() {}

#endif
