// Bounds check of a saved-state chunk in the framework's binary tree form, run before the framework reads it:
// the framework's reader trusts the counts and sizes in the bytes (it reserves room for the announced children
// and recurses once per nesting level), so a damaged or hostile chunk could make it allocate gigabytes, spin
// through billions of empty entries or overflow the stack.
#pragma once

#include <cstddef>

namespace StateChunk
{

/** Nesting levels of trees and of arrays inside property values that a chunk may use. */
constexpr int maximumDepth = 32;

/** The number of bytes that the tree at the front of the data takes, or 0 when the data does not hold one whole
 *  tree: a type that is empty or not terminated, a count or size that is negative, larger than what is left or not
 *  in the framework's compressed form, an unnamed property, or deeper nesting than maximumDepth. Bytes after the
 *  tree are not looked at. Never reads outside the data. */
std::size_t measureTree(const void* data, std::size_t size);

} // namespace StateChunk
