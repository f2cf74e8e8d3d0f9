// What the shared normalizers' first call does, in freshly started copies of this program: the fine-step feature
// read once from the settings folder, the settings applied before any caller sees the instance (also when many
// threads make the first call together), and nothing written into an instance after that.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/settings/ConditionalFeature.h"
#include "support/FreshSettingsProcess.h"

using namespace norm_test;

namespace shared_normalizer_setup_test
{

using corvid_test::ChildChecks;
using FlagCase = corvid_test::SettingsFlagCase;
using SharedNormalizerSetUpDeathTest = corvid_test::FreshSettingsProcessTest;

// One shared normalizer to exercise: a label for failure messages, a function that returns it, and
// the step it must report once its settings are in place.
struct Getter
{
   const char* name;
   ConstControlPointValueNormalizerRef (*get)();
   ControlPointValue step; // the setting that shows the instance was set up
};

// Building this table stores function pointers and expected steps but calls no getter, so the
// first call to a normalizer is still left for the test body to make. C++ builds a function-local
// static once and makes other threads wait for it, so the racing threads below can share it.
// Getters that need arguments are wrapped in lambdas without captures, which convert to the plain
// pointer type.
const std::vector<Getter>& Getters()
{
   static const std::vector<Getter> _getters = {
       {"rate", GetTesseraRateNormalizer, F(0.1f)},
       {"repetitions", GetTesseraRepetitionsNormalizer, F(1.0f)},
       {"rotation", GetRotationNormalizer, F(1.0f)},
       {"polar radius", GetPolarRadiusNormalizer, F(1.0f)},
       {"polar angle", GetPolarAngleNormalizer, F(1.0f)},
       {"pan", GetPanNormalizer, F(2.0f / 201.0f)},
       {"altitude", GetAltitudeNormalizer, F(100.0f)},
       {"eq gain", GetEQGainNormalizer, F(1.0f)},
       {"splay", GetKEVAArraySplayNormalizer, F(1.0f)},
       {"decibels", [] { return GetDecibelsNormalizer(false); }, F(1.0f)},
       {"input delay", [] { return GetDelayNormalizerForCategory(static_cast<int16>(0x800A), false); }, L(1000000)},
   };
   return _getters;
}

// Gives null when the object is of another class. The raw pointer does not keep the instance
// alive: callers drop the reference at the end of the statement and rely on the shared instance
// living on.
const FloatControlPointValueNormalizer* AsFloat(const ConstControlPointValueNormalizerRef& n)
{
   return dynamic_cast<const FloatControlPointValueNormalizer*>(n());
}

// The feature moves the plain level and matrix level steps from 1.0 to 0.1. The fine variant stays
// at 0.1 and the makeup gain at 1.0 in both cases, which catches a change that applies the feature
// too widely.
void CheckFineSteps(ChildChecks& k, bool featureOn)
{
   const float32 normal = featureOn ? 0.1f : 1.0f;
   k.Expect(AsFloat(GetDecibelsNormalizer(false))->GetStepValueRaw() == F(normal), "level step");
   k.Expect(AsFloat(GetMatrixDecibelsNormalizer(false))->GetStepValueRaw() == F(normal), "matrix level step");
   k.Expect(AsFloat(GetDecibelsNormalizer(true))->GetStepValueRaw() == F(0.1f), "fine level step");
   k.Expect(AsFloat(GetMakeupGainDecibelsNormalizer(false))->GetStepValueRaw() == F(1.0f), "makeup gain step");
}

TEST_F(SharedNormalizerSetUpDeathTest, FineDecibelStepsFollowTheFeature)
{
   // Kept in a named local so that the pointer from marker.c_str() stays valid while the cases
   // run.
   const std::string marker = GetConditionalFeatureMarkerName(0, FINE_DECIBEL_STEP_FEATURE, false).Cstr();
   // The two cases cannot share a process: the feature is read once, so the second would see the
   // answer of the first.
   const FlagCase cases[] = {
       {"no marker", {}, [](ChildChecks& k) { CheckFineSteps(k, false); }},
       {"feature enabled", {{marker.c_str(), ""}}, [](ChildChecks& k) { CheckFineSteps(k, true); }},
   };
   for (const FlagCase& c : cases) RunInFreshProcess(c);
}

TEST_F(SharedNormalizerSetUpDeathTest, FirstCallsFromManyThreadsSeeSetUpInstances)
{
   RunInFreshProcess({"concurrent first calls",
                      {},
                      [](ChildChecks& k)
                      {
                         constexpr int kThreads = 8;
                         // Start gate: a thread counts itself in, then spins until all eight have
                         // arrived. Without it an early thread could finish the table before the
                         // last one starts, and no first calls would overlap.
                         std::atomic<int> ready{0};
                         std::atomic<int> failures{0};
                         std::vector<std::thread> threads;
                         for (int t = 0; t < kThreads; t++)
                            threads.emplace_back(
                                [&]
                                {
                                   ready++;
                                   while (ready.load() < kThreads) std::this_thread::yield();
                                   // The threads walk the table in the same order, so they tend to
                                   // meet at the same getter.
                                   for (const Getter& g : Getters())
                                   {
                                      const FloatControlPointValueNormalizer* n = AsFloat(g.get());
                                      // The null test must come first, as the other two conditions
                                      // dereference n.
                                      if ((n == nullptr) || (n->GetStepValueRaw() != g.step) ||
                                          (n->GetDataTypeKey() < 0))
                                         failures++;
                                   }
                                });
                         // The threads use ready and failures by reference, so they must end
                         // before those locals go out of scope and before the total is read.
                         for (std::thread& th : threads) th.join();
                         k.Expect(failures.load() == 0, "every caller saw the settings");
                      }});
}

TEST_F(SharedNormalizerSetUpDeathTest, InstancesAreNotWrittenAfterTheirFirstCall)
{
   // Each instance's pages are made read-only after its first call; a later call or conversion that wrote to it
   // would end the child with a fault.
   RunInFreshProcess({"read-only instances",
                      {},
                      [](ChildChecks& k)
                      {
                         const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
                         for (const Getter& g : Getters())
                         {
                            const IControlPointValueNormalizer* n = g.get()();
                            // The page size is a power of two, so the mask rounds down to a page
                            // start: with 0x1000-byte pages, 0x5010 becomes 0x5000.
                            const uintptr_t start = reinterpret_cast<uintptr_t>(n) & ~(page - 1);
                            // The extra page turns the later rounding down of the length into a
                            // rounding up. An object of 0x100 bytes at 0x5010 gives an end of
                            // 0x6110, a difference of 0x1110 and a length of 0x1000.
                            const uintptr_t end =
                                reinterpret_cast<uintptr_t>(n) + sizeof(LinearFloatControlPointValueNormalizer) + page;
                            void* at = reinterpret_cast<void*>(start);
                            const size_t length = (end - start) & ~(page - 1);
                            // Protection works on whole pages, so a write to unrelated data that
                            // shares them would fault as well. Keep the work done before the
                            // unprotect call small.
                            k.Expect(mprotect(at, length, PROT_READ) == 0, std::string("protect ") + g.name);
                            for (int i = 0; i < 3; i++)
                            {
                               const ConstControlPointValueNormalizerRef again = g.get();
                               // If a later call returned another object, the protected pages
                               // would prove nothing about it.
                               k.Expect(again() == n, std::string("same instance: ") + g.name);
                               (void)Denorm(*again(), Norm(*again(), Denorm(*again(), F(0.3f))));
                               (void)AsFloat(again)->GetAdjacentValueRaw(AsFloat(again)->GetCenterValueRaw(), true);
                            }
                            // Write access must return before the next getter runs, because its
                            // instance may lie on the same page and its first call still has to
                            // write the settings.
                            k.Expect(mprotect(at, length, PROT_READ | PROT_WRITE) == 0,
                                     std::string("unprotect ") + g.name);
                         }
                      }});
}

} // namespace shared_normalizer_setup_test
