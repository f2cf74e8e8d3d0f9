// The kinds of this area register themselves where they are defined (the list value kind, which lives beside the
// values, is registered here only), but a static library only links the object files that something names. Readers
// that build kinds from type codes alone (the set factories, the sets command, the nesting kinds) call this first,
// so that every kind is linked and registered whichever kinds the program names.
#ifndef QORVCOMMON_SETS_EVERYSETKIND_H
#define QORVCOMMON_SETS_EVERYSETKIND_H

namespace qorvcommon
{

/** Registers the maker of every set kind with its type code, once per process; thread-safe. */
void RegisterEverySetKind();

} // namespace qorvcommon

#endif
