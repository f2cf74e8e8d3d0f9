// What an object prints survives its archive: zeros of either sign are equal, hash alike and are left out of the
// archive, so the text may not tell them apart either.
#include <gtest/gtest.h>

#include <functional>

#include "qorvcommon/db/CoreTesseraLink.h"
#include "qorvcommon/db/CoreTesseraNode.h"
#include "qorvcommon/db/CoreTrajectoryNode.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Applies a change to a default object, saves it, reads the archive into another default object
// and compares the two. A failed ASSERT leaves only this helper, so the caller goes on with its
// next case.
template <class T>
void ExpectTextSurvivesArchive(const std::function<void(T&)>& change, const char* what)
{
   T obj;
   change(obj);
   Message archive;
   ASSERT_TRUE(obj.SaveToArchive(archive).IsOK()) << what;
   T copy;
   ASSERT_TRUE(copy.SetFromArchive(archive).IsOK()) << what;
   EXPECT_TRUE(copy.IsEqualTo(obj)) << what;
   // Equality alone would miss the point, since -0.0f equals 0.0f; only the text could reveal a
   // lost sign.
   EXPECT_EQ(copy.ToString(), obj.ToString()) << what;
}

TEST(RoundTripTextTest, NegativeZerosPrintAsTheZerosTheArchiveGivesBack)
{
   ExpectTextSurvivesArchive<CoreTesseraNode>([](CoreTesseraNode& n) { n.SetPosition(Point(-0.0f, -0.0f)); },
                                              "node position");
   ExpectTextSurvivesArchive<CoreTesseraNode>([](CoreTesseraNode& n) { n.SetAttenuation(-0.0f); }, "node attenuation");
   // The 2.5 keeps the position away from its default, so here the point is written to the
   // archive, negative zero included.
   ExpectTextSurvivesArchive<CoreTesseraNode>([](CoreTesseraNode& n) { n.SetPosition(Point(-0.0f, 2.5f)); },
                                              "node position with one zero");
   ExpectTextSurvivesArchive<CoreTesseraLink>([](CoreTesseraLink& l) { l.SetWeight(-0.0f); }, "link weight");
   ExpectTextSurvivesArchive<CoreTrajectoryNode>(
       [](CoreTrajectoryNode& n)
       {
          n.SetPosition(Point(-0.0f, -0.0f));
          n.SetCrossfade(-0.0f);
          n.SetSpread(-0.0f);
          n.SetLevel(-0.0f);
       },
       "trajectory node");

   CoreTesseraNode n;
   n.SetPosition(Point(-0.0f, -1.5f));
   n.SetAttenuation(-0.0f);
   // Fixes the exact text without an archive: the negative zeros lose their sign while -1.5 keeps
   // its own.
   EXPECT_EQ(n.ToString(), "CoreTesseraNode: name=[] pos=[0,-1.5] type=[1] ocat=[Output] output=[-1] attenuation=[0]");
}

} // namespace
