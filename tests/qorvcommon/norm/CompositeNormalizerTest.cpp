// The inverse, multi-stage and point normalizers, and the factory that rebuilds every normalizer from its archive.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/ChannelSendNormalizer.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/InverseControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"
#include "qorvcommon/norm/PointControlPointValueNormalizer.h"
#include "support/LogCapture.h"

using namespace norm_test;

namespace
{

using Linear = LinearFloatControlPointValueNormalizer;

// The new object is handed straight to the ref, which owns it from then on. The kind of the bounds
// decides the kind of the raw values: integer bounds 0 and 100 turn 0.25 into the integer 25.
ConstControlPointValueNormalizerRef MakeLinear(const ControlPointValue& minimum, const ControlPointValue& maximum)
{
   return ConstControlPointValueNormalizerRef(new Linear(minimum, maximum));
}

// A failed ASSERT leaves only this helper, so the calling test goes on. The type check comes first
// so that the coordinates are not read from a value of another kind.
void ExpectPoint(const ControlPointValue& v, float32 x, float32 y)
{
   ASSERT_EQ(v.GetValueType(), VALUE_TYPE_POINT);
   EXPECT_FLOAT_EQ(v.GetValuePoint().x(), x);
   EXPECT_FLOAT_EQ(v.GetValuePoint().y(), y);
}

/** A point normalizer over x -1..1 and y -2..2. */
PointControlPointValueNormalizer Square(bool project)
{
   return PointControlPointValueNormalizer(MakeLinear(F(-1.0f), F(1.0f)), MakeLinear(F(-2.0f), F(2.0f)), project);
}

} // namespace

TEST(CompositeNormalizerTest, InverseSwapsDirections)
{
   const InverseControlPointValueNormalizer inv(MakeLinear(I(0), I(100)));
   // Normalizing runs the inner normalizer's denormalization and the other way round, so 0.25
   // becomes 25 on the 0..100 range.
   EXPECT_EQ(Norm(inv, F(0.25f)), I(25));
   EXPECT_EQ(Denorm(inv, I(25)), F(0.25f));
   // Without an inner normalizer both directions give an unset value rather than passing the input
   // through, and the archive omits the field.
   const InverseControlPointValueNormalizer empty;
   EXPECT_EQ(Norm(empty, F(0.25f)).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(Denorm(empty, I(1)).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_FALSE(Has(Archive(empty), "iv_m"));

   const ConstControlPointValueNormalizerRef back = RoundTrip(inv);
   ASSERT_TRUE(back());
   EXPECT_EQ(Norm(*back(), F(0.5f)), I(50));
   // The inner checksum is added to the inverse's own part, so a change to the inner normalizer's
   // checksum shows in the outer one.
   EXPECT_EQ(inv.CalculateChecksum(), inv.TypeCode() - 1u + Linear(I(0), I(100)).CalculateChecksum());
}

TEST(CompositeNormalizerTest, MultiStageChainsBothWays)
{
   MultiStageControlPointValueNormalizer chain;
   EXPECT_EQ(Norm(chain, I(7)), I(7)); // no stages: unchanged both ways
   EXPECT_EQ(Denorm(chain, S("x")), S("x"));

   ASSERT_TRUE(chain.AddStage(MakeLinear(F(0.0f), F(100.0f))).IsOK());
   ASSERT_TRUE(chain.AddStage(MakeLinear(F(0.2f), F(0.8f))).IsOK());
   // Stages run in the order they were added: 50 becomes 0.5 in the first, then (0.5 - 0.2) / 0.6
   // = 0.5 in the second.
   EXPECT_NEAR(Norm(chain, F(50.0f)).GetValueFloat(), 0.5f, 1e-6f);
   // Denormalizing runs the stages backwards: 0 becomes 0.2 in the second, then 20 in the first.
   // In forward order the result would be 0.2.
   EXPECT_NEAR(Denorm(chain, F(0.0f)).GetValueFloat(), 20.0f, 1e-4f);

   const ConstControlPointValueNormalizerRef back = RoundTrip(chain);
   ASSERT_TRUE(back());
   EXPECT_EQ(static_cast<const MultiStageControlPointValueNormalizer*>(back())->GetStages().GetNumItems(), 2u);
   EXPECT_EQ(Denorm(*back(), F(0.5f)), Denorm(chain, F(0.5f)));

   // A stage that cannot be rebuilt fails the whole load, so the factory gives nothing.
   Message m = Archive(chain);
   MessageRef unknown = GetMessageFromPool(0x6E6F726D + 200);
   // Index 1 is the second stage, which leaves the first one loadable and makes the partial result
   // below observable.
   ASSERT_TRUE(m.ReplaceMessage(false, "ms_m", 1, unknown).IsOK());
   LogCapture log;
   EXPECT_FALSE(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(m)());
   MultiStageControlPointValueNormalizer partial;
   // This status means that the factory gave no object for a stage, not that memory ran out. The
   // target has already been changed by then, so it must not be used as if the load had left it
   // alone.
   EXPECT_EQ(partial.SetFromArchive(m), B_OUT_OF_MEMORY);
   EXPECT_EQ(partial.GetStages().GetNumItems(), 1u); // the stages before it stay
}

TEST(CompositeNormalizerTest, PointAxesAndProjection)
{
   const PointControlPointValueNormalizer plain = Square(false);
   ExpectPoint(Norm(plain, P(0.0f, 0.0f)), 0.5f, 0.5f);
   ExpectPoint(Norm(plain, I(3)), 0.5f, 0.5f); // another kind counts as (0, 0)
   // A single float is applied to both axes: x = -1 + 0.75 * 2 = 0.5 and y = -2 + 0.75 * 4 = 1.
   ExpectPoint(Denorm(plain, F(0.75f)), 0.5f, 1.0f);
   ExpectPoint(Denorm(plain, P(1.0f, 0.0f)), 1.0f, -2.0f);
   // The directions differ for foreign kinds: normalizing treats them as (0, 0), while
   // denormalizing text gives an unset value.
   EXPECT_EQ(Denorm(plain, S("x")).GetValueType(), VALUE_TYPE_UNSET);

   // With projection the result is one float, the position along the line between the two corners.
   // Points whose foot falls beyond a corner are held at 0 or 1.
   const PointControlPointValueNormalizer projected = Square(true);
   EXPECT_FLOAT_EQ(Norm(projected, P(0.0f, 0.0f)).GetValueFloat(), 0.5f);
   EXPECT_FLOAT_EQ(Norm(projected, P(5.0f, 9.0f)).GetValueFloat(), 1.0f);
   EXPECT_FLOAT_EQ(Norm(projected, P(-5.0f, -9.0f)).GetValueFloat(), 0.0f);
   // the foot of (1, -1) on the line from (-1, -2) to (1, 2): t = (2*2 + 1*4) / 20
   EXPECT_FLOAT_EQ(Norm(projected, P(1.0f, -1.0f)).GetValueFloat(), 0.4f);

   // An axis without a normalizer contributes 0 when denormalizing.
   const PointControlPointValueNormalizer onlyX(MakeLinear(F(-1.0f), F(1.0f)), ConstControlPointValueNormalizerRef());
   ExpectPoint(Denorm(onlyX, F(1.0f)), 1.0f, 0.0f);
   // Integer axes turn 0.5 into the integer 5, which is not a float, so each coordinate falls back
   // to -1. That keeps it apart from the 0 of a missing axis.
   const PointControlPointValueNormalizer textAxis(MakeLinear(I(0), I(10)), MakeLinear(I(0), I(10)));
   ExpectPoint(Denorm(textAxis, F(0.5f)), -1.0f, -1.0f); // the axes give no float
   // The line has length zero, so the projection has nothing to divide by and must answer 0
   // instead of a NaN.
   const PointControlPointValueNormalizer degenerate(MakeLinear(F(2.0f), F(2.0f)), MakeLinear(F(3.0f), F(3.0f)), true);
   EXPECT_FLOAT_EQ(Norm(degenerate, P(1.0f, 1.0f)).GetValueFloat(), 0.0f); // both ends coincide

   // Fields are left out when projection is off or an axis is missing, so loading has to read an
   // absent field as that default.
   EXPECT_FALSE(Has(Archive(plain), "p_nf"));
   EXPECT_FALSE(Has(Archive(PointControlPointValueNormalizer()), "p_xn"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(projected);
   ASSERT_TRUE(back());
   EXPECT_TRUE(static_cast<const PointControlPointValueNormalizer*>(back())->IsProjectingToLine());
   EXPECT_FLOAT_EQ(Norm(*back(), P(1.0f, -1.0f)).GetValueFloat(), 0.4f);
}

TEST(CompositeNormalizerTest, FactoryRefusesWhatNoClassOwns)
{
   // Codes that no creator answers. Each must give a null ref and exactly one error line, with the
   // code written in decimal.
   for (const uint32 code : {0u, 0x6E6F726Du + 200u, 0x6E6F726Du + 46u})
   {
      SCOPED_TRACE(code);
      LogCapture log;
      EXPECT_FALSE(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Message(code))());
      ASSERT_EQ(log.events.size(), 1u);
      EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
      EXPECT_EQ(log.events[0].text,
                "GetControlPointValueNormalizer():  Unknown type code " + std::to_string(code) + "\n");
   }
   const ChannelSendNormalizer channel(8); // type code 0: never rebuilt
   {
      LogCapture log;
      EXPECT_FALSE(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Archive(channel))());
   }

   // Nested archives deeper than the limit are refused rather than followed.
   MessageRef innermost = GetMessageFromPool(0x6E6F726D);
   MessageRef m = innermost;
   // Wraps the innermost archive in more inverse layers than the factory will follow, each outer
   // message holding the previous one.
   for (uint32 i = 0; i < MAX_NORMALIZER_NESTING_DEPTH + 5; i++)
   {
      MessageRef outer = GetMessageFromPool(0x6E6F7276); // inverse
      ASSERT_TRUE(outer()->AddMessage("iv_m", m).IsOK());
      m = outer;
   }
   const ConstControlPointValueNormalizerRef deep =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(*m());
   // Too much nesting does not fail the whole load: the layers up to the limit are built, and the
   // last of them is left without an inner normalizer.
   ASSERT_TRUE(deep());
   uint32 depth = 0;
   // The cast holds only because the cut-off falls among the inverse layers, before the innermost
   // archive, which is of another class. The walk ends at the layer whose inner ref is null.
   for (const IControlPointValueNormalizer* n = deep(); n; depth++)
      n = static_cast<const InverseControlPointValueNormalizer*>(n)->GetInnerNormalizer()();
   EXPECT_EQ(depth, MAX_NORMALIZER_NESTING_DEPTH);
}

TEST(CompositeNormalizerTest, FactoryRebuildsEveryCoreClass)
{
   // Offsets from the base code, so 0 here is a real class, unlike the full type code 0 that the
   // factory refuses.
   const uint32 codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 36, 25, 26, 37, 47, 53};
   for (const uint32 n : codes)
   {
      const uint32 code = 0x6E6F726D + n;
      SCOPED_TRACE(n);
      // A message with a type code and no fields must be enough to build an object with default
      // settings.
      const ConstControlPointValueNormalizerRef made =
          GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Message(code));
      ASSERT_TRUE(made());
      EXPECT_EQ(made()->TypeCode(), code);
      const ConstControlPointValueNormalizerRef again = RoundTrip(*made());
      ASSERT_TRUE(again());
      // Comparing archives covers whatever the class stores, without a check for each class.
      EXPECT_EQ(Archive(*again()), Archive(*made()));
   }

   // A known code whose class refuses the archive gives nothing: here a what-code that the creator's copy does not
   // match cannot happen, so check the mismatch on a class directly.
   Linear l;
   // The class compares the code with its own and refuses even a neighbouring one.
   EXPECT_EQ(l.SetFromArchive(Message(0x6E6F726E)), B_TYPE_MISMATCH);
}

TEST(CompositeNormalizerTest, CreatorHooksAreAskedInOrder)
{
   // Static because the hook is a plain function pointer: a lambda can convert to one only if it
   // captures nothing, and a static needs no capture.
   static uint32 asked = 0;
   const NormalizerCreatorFunction display = [](uint32 code) -> ControlPointValueNormalizerRef
   {
      asked = code;
      return (code == 0x6E6F726D + 12) ? ControlPointValueNormalizerRef(new Linear())
                                       : ControlPointValueNormalizerRef();
   };
   // The hook is shared by the whole process, so the old one is kept and put back below. The
   // checks in between are EXPECTs, which do not leave the test before that happens.
   const NormalizerCreatorFunction old = SetDisplayNormalizerCreator(display); // the display catalogue's, if linked
   EXPECT_TRUE(__createDisplayNormalizerObj(0x6E6F726D + 12)());
   {
      LogCapture log;
      // The direct call above has already set this, so without the reset the next check would see
      // the stale code.
      asked = 0;
      (void)GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Message(0x6E6F726D + 25));
      EXPECT_EQ(asked, 0u); // the category catalogue's creator answered first
      (void)GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(Message(0x6E6F726D + 77));
      // No creator before the hook knows offset 77, so the request reaches it. The hook declines
      // too, and the resulting error goes to the capture.
      EXPECT_EQ(asked, 0x6E6F726Du + 77);
   }
   // The setter returns the hook it replaces, so restoring the old one also confirms that the
   // test's hook was still in place.
   EXPECT_EQ(SetDisplayNormalizerCreator(old), display);
   // The value-parse catalogue's creator is installed at load, like the display catalogue's.
   const NormalizerCreatorFunction valueParse = SetValueParseNormalizerCreator(nullptr);
   EXPECT_EQ(valueParse, &CreateValueParseNormalizerObj);
   // Puts the creator back; the null it returns is the one set two steps earlier.
   EXPECT_EQ(SetValueParseNormalizerCreator(valueParse), nullptr);
}
