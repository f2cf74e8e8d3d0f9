/*
 * Carries a map node's position, type, output and attenuation into and out of archives, and into
 * checksum, equality and text. Saving skips members at their defaults and loading restores those
 * defaults, so a default changed in one place must change in the other. Each method starts from
 * the base class's result and adds the node's own members.
 */
#include "qorvcommon/db/CoreTesseraNode.h"

#include "qorvcommon/db/DBObjectHashing.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
const char* const TESSERA_NODE_FIELD_ATTENUATION = "sn_atn";
const char* const TESSERA_NODE_FIELD_POSITION = "sn_pos";
const char* const TESSERA_NODE_FIELD_NODE_TYPE = "sn_type";
const char* const TESSERA_NODE_FIELD_OUTPUT_CATEGORY = "sn_ocat";
const char* const TESSERA_NODE_FIELD_OUTPUT_INDEX = "sn_out";
} // namespace

status_t CoreTesseraNode::SaveToArchive(Message& archive) const
{
   status_t ret = CoreDBObject::SaveToArchive(archive);
   if (_attenuation != 0.0f)
      ret |= archive.AddFloat(TESSERA_NODE_FIELD_ATTENUATION, _attenuation); // NaN is written too
   // One coordinate off zero is enough to write the whole point: (0, 2.5) is stored, (0, 0) is
   // left out.
   if ((_position.x() != 0.0f) || (_position.y() != 0.0f))
      ret |= archive.AddPoint(TESSERA_NODE_FIELD_POSITION, _position);
   if (_nodeType != TESSERA_NODE_TYPE_SPEAKER) ret |= archive.AddInt32(TESSERA_NODE_FIELD_NODE_TYPE, _nodeType);
   // The archive field is signed, so 0x800C is stored as -32756; SetFromArchive casts it back to
   // 0x800C.
   if (_outputCategory != TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT)
      ret |= archive.AddInt16(TESSERA_NODE_FIELD_OUTPUT_CATEGORY, static_cast<int16>(_outputCategory));
   if (_outputIndex != -1) ret |= archive.AddInt16(TESSERA_NODE_FIELD_OUTPUT_INDEX, _outputIndex);
   return ret;
}

status_t CoreTesseraNode::SetFromArchive(const Message& archive)
{
   const status_t ret = CoreDBObject::SetFromArchive(archive);
   if (ret.IsError()) return ret;

   if (archive.FindPoint(TESSERA_NODE_FIELD_POSITION, 0, _position).IsError()) _position = Point();
   if (archive.FindInt32(TESSERA_NODE_FIELD_NODE_TYPE, _nodeType).IsError()) _nodeType = TESSERA_NODE_TYPE_SPEAKER;
   // A local takes the signed value because the member is unsigned; an absent field gives the
   // output category, not this 0.
   int16 category = 0;
   _outputCategory = archive.FindInt16(TESSERA_NODE_FIELD_OUTPUT_CATEGORY, category).IsOK()
                         ? static_cast<uint16>(category)
                         : TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT;
   if (archive.FindInt16(TESSERA_NODE_FIELD_OUTPUT_INDEX, _outputIndex).IsError()) _outputIndex = -1;
   if (archive.FindFloat(TESSERA_NODE_FIELD_ATTENUATION, _attenuation).IsError()) _attenuation = 0.0f;
   return B_NO_ERROR;
}

// The factor 3 on y makes swapped coordinates normally give different sums. Sign widening means
// category 0x800B adds 0xFFFF800B and an output index of -1 adds 0xFFFFFFFF; widening without sign
// would change the checksums.
uint32 CoreTesseraNode::CalculateChecksum() const
{
   // The 16-bit members are widened with their sign.
   return CoreDBObject::CalculateChecksum() + HashDBFloat(_position.x()) + (3 * HashDBFloat(_position.y())) +
          static_cast<uint32>(_nodeType) +
          static_cast<uint32>(static_cast<int32>(static_cast<int16>(_outputCategory))) +
          static_cast<uint32>(static_cast<int32>(_outputIndex)) + HashDBFloat(_attenuation);
}

bool CoreTesseraNode::IsEqualTo(const CoreDBObject& other) const
{
   if (&other == this) return true; // also with a NaN member
   const CoreTesseraNode* n = dynamic_cast<const CoreTesseraNode*>(&other);
   return (n != nullptr) && CoreDBObject::IsEqualTo(other) && (_position.x() == n->_position.x()) &&
          (_position.y() == n->_position.y()) && (_nodeType == n->_nodeType) &&
          (_outputCategory == n->_outputCategory) && (_outputIndex == n->_outputIndex) &&
          (_attenuation == n->_attenuation);
}

String CoreTesseraNode::ToString() const
{
   // The numbers are filled in before the base text is joined on, so a "%1" in the base text is
   // not taken for a placeholder. Categories other than the output one print as "Aux".
   return CoreDBObject::ToString() +
          String(" pos=[%1,%2] type=[%3] ocat=[%4] output=[%5] attenuation=[%6]")
              .Arg(DBFloatText(_position.x()))
              .Arg(DBFloatText(_position.y()))
              .Arg(_nodeType, "%i")
              .Arg((_outputCategory == TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT) ? "Output" : "Aux")
              .Arg(static_cast<int>(_outputIndex), "%i")
              .Arg(DBFloatText(_attenuation));
}

} // namespace qorvcommon
