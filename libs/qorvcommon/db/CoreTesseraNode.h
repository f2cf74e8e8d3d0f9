// CoreTesseraNode: one node of a Tessera map (a speaker or virtual node at a map position).
#ifndef QORVCOMMON_DB_CORETESSERANODE_H
#define QORVCOMMON_DB_CORETESSERANODE_H

#include "corvid/support/Point.h"
#include "qorvcommon/db/CoreDBObject.h"

namespace qorvcommon
{

/** Node types: a speaker fed directly, a virtual node passing its share over its links, a speaker fed from its
 *  links' targets, a node whose share is dropped. */
enum : corvid::int32
{
   TESSERA_NODE_TYPE_SPEAKER = 1,
   TESSERA_NODE_TYPE_VIRTUAL,
   TESSERA_NODE_TYPE_LINKED_SPEAKER,
   TESSERA_NODE_TYPE_DROPPED,
};

/** Output categories of a node: the address category tokens of outputs and aux outputs. */
inline constexpr corvid::uint16 TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT = 0x800B;
inline constexpr corvid::uint16 TESSERA_NODE_OUTPUT_CATEGORY_AUX = 0x800C;

class CoreTesseraNode : public CoreDBObject
{
public:
   CoreTesseraNode() = default;
   CoreTesseraNode(const CoreTesseraNode& rhs) = default;
   CoreTesseraNode& operator=(const CoreTesseraNode& rhs) = default;
   ~CoreTesseraNode() override = default;

   /** The base fields, then "sn_atn", "sn_pos", "sn_type", "sn_ocat", "sn_out", each when not at its default;
    *  every field is attempted and the first failure returned. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 TypeCode() const override { return DB_OBJECT_TYPE_TESSERA_NODE; }
   corvid::uint32 CalculateChecksum() const override;
   bool SupportsCreationDate() const override { return false; }
   bool IsEqualTo(const CoreDBObject& other) const override;
   corvid::String ToString() const override;
   const char* GetClassName() const override { return "CoreTesseraNode"; }

   /** True for the node types that feed a speaker (1 and 3). */
   bool IsAssociatedWithSpeaker() const
   {
      return (_nodeType == TESSERA_NODE_TYPE_SPEAKER) || (_nodeType == TESSERA_NODE_TYPE_LINKED_SPEAKER);
   }

   const corvid::Point& GetPosition() const { return _position; }
   void SetPosition(const corvid::Point& p) { _position = p; }
   corvid::int32 GetNodeType() const { return _nodeType; }
   void SetNodeType(corvid::int32 t) { _nodeType = t; }
   corvid::uint16 GetOutputCategory() const { return _outputCategory; }
   void SetOutputCategory(corvid::uint16 c) { _outputCategory = c; }
   /** Zero-based output or aux channel; -1 for none. */
   corvid::int16 GetOutputIndex() const { return _outputIndex; }
   void SetOutputIndex(corvid::int16 i) { _outputIndex = i; }
   /** Decibels. */
   corvid::float32 GetAttenuation() const { return _attenuation; }
   void SetAttenuation(corvid::float32 db) { _attenuation = db; }

private:
   corvid::Point _position;
   corvid::int32 _nodeType = TESSERA_NODE_TYPE_SPEAKER;
   corvid::uint16 _outputCategory = TESSERA_NODE_OUTPUT_CATEGORY_OUTPUT;
   corvid::int16 _outputIndex = -1;
   corvid::float32 _attenuation = 0.0f;
};

} // namespace qorvcommon

#endif
