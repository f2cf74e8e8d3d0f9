// Catches, in every thread of the process, each system call that would reach the network or change a file: making
// or using a socket (socket, socketpair, connect, bind, listen, send*), opening a file for writing, and making,
// renaming, linking or removing a file or folder. From install() on such a call is refused (EPERM) and counted.
// This lasts for the rest of the process (a filter of the kernel's, which cannot be taken back), so it belongs in a
// process of its own that ends with _exit().
#pragma once

#include <string>

namespace SideEffectTrap
{

/** Whether the filter can be installed here (Linux on x86-64 with seccomp). */
bool isSupported();

/** Installs the filter for every thread of the process, now and later; false (with the reason) when it cannot. */
bool install(std::string& failure);

/** Calls caught since install(). */
int count();

/** "N calls caught: name, name, ..." (their numbers when the name is not known). */
std::string describe();

} // namespace SideEffectTrap
