// Times Queue against std::deque: filling at the tail, first-in first-out traffic through a short queue,
// adding at both ends, indexed reads and a full walk, for uint32 items and for string items. Ends with the
// time ratios (Queue / deque: below 1 means Queue is faster).
#include <deque>
#include <random>
#include <string>

#include "BenchReport.h"
#include "corvid/util/Queue.h"

using namespace corvid;

namespace
{

constexpr uint32 N = 10000;

// ---- one small adapter per container, so that each benchmark is written once ----

template <typename T>
struct CorvidQ
{
   Queue<T> q;
   void PushBack(const T& v) { (void)q.AddTail(v); }
   void PushFront(const T& v) { (void)q.AddHead(v); }
   T PopFront()
   {
      T v{};
      (void)q.RemoveHead(v);
      return v;
   }
   const T& At(uint32 i) const { return q[i]; }
   uint32 Size() const { return q.GetNumItems(); }
};

template <typename T>
struct StdQ
{
   std::deque<T> q;
   void PushBack(const T& v) { q.push_back(v); }
   void PushFront(const T& v) { q.push_front(v); }
   T PopFront()
   {
      T v = std::move(q.front());
      q.pop_front();
      return v;
   }
   const T& At(uint32 i) const { return q[i]; }
   uint32 Size() const { return static_cast<uint32>(q.size()); }
};

template <typename T>
T MakeItem(uint32 i)
{
   if constexpr (std::is_same_v<T, std::string>)
      return "item " + std::to_string(i); // short enough for the small-string buffer
   else
      return static_cast<T>(i);
}

template <typename T>
uint64 Weigh(const T& v)
{
   if constexpr (std::is_same_v<T, std::string>)
      return v.size();
   else
      return v;
}

template <typename Q, typename T>
void BM_FillTail(benchmark::State& state)
{
   for (auto _ : state)
   {
      Q q;
      for (uint32 i = 0; i < N; i++) q.PushBack(MakeItem<T>(i));
      benchmark::DoNotOptimize(q.Size());
   }
   state.SetItemsProcessed(state.iterations() * N);
}

/** A queue of 64 items with one item in and one out per step, as a message queue between threads sees it. */
template <typename Q, typename T>
void BM_Fifo(benchmark::State& state)
{
   Q q;
   for (uint32 i = 0; i < 64; i++) q.PushBack(MakeItem<T>(i));
   const T item = MakeItem<T>(7);
   for (auto _ : state)
   {
      uint64 sum = 0;
      for (uint32 i = 0; i < N; i++)
      {
         q.PushBack(item);
         sum += Weigh(q.PopFront());
      }
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * N);
}

template <typename Q, typename T>
void BM_BothEnds(benchmark::State& state)
{
   for (auto _ : state)
   {
      Q q;
      for (uint32 i = 0; i < N; i++)
      {
         if (i & 1)
            q.PushFront(MakeItem<T>(i));
         else
            q.PushBack(MakeItem<T>(i));
      }
      benchmark::DoNotOptimize(q.Size());
   }
   state.SetItemsProcessed(state.iterations() * N);
}

template <typename Q, typename T>
void BM_RandomRead(benchmark::State& state)
{
   Q q;
   for (uint32 i = 0; i < N; i++) q.PushBack(MakeItem<T>(i));
   for (uint32 i = 0; i < N / 3; i++) (void)q.PopFront(); // make the ring wrap, as a working queue's does
   for (uint32 i = 0; i < N / 3; i++) q.PushBack(MakeItem<T>(i));
   std::vector<uint32> order(N);
   std::mt19937 rng(5);
   for (uint32& o : order) o = rng() % q.Size();
   for (auto _ : state)
   {
      uint64 sum = 0;
      for (uint32 i : order) sum += Weigh(q.At(i));
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * N);
}

template <typename Q, typename T>
void BM_Walk(benchmark::State& state)
{
   Q q;
   for (uint32 i = 0; i < N; i++) q.PushBack(MakeItem<T>(i));
   for (auto _ : state)
   {
      uint64 sum = 0;
      for (uint32 i = 0; i < q.Size(); i++) sum += Weigh(q.At(i));
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * N);
}

template <typename T>
std::vector<corvid_bench::Pair> PairsFor(const std::string& type)
{
   return {{"fill-tail/" + type, BM_FillTail<CorvidQ<T>, T>, BM_FillTail<StdQ<T>, T>},
           {"fifo-64/" + type, BM_Fifo<CorvidQ<T>, T>, BM_Fifo<StdQ<T>, T>},
           {"both-ends/" + type, BM_BothEnds<CorvidQ<T>, T>, BM_BothEnds<StdQ<T>, T>},
           {"random-read/" + type, BM_RandomRead<CorvidQ<T>, T>, BM_RandomRead<StdQ<T>, T>},
           {"walk/" + type, BM_Walk<CorvidQ<T>, T>, BM_Walk<StdQ<T>, T>}};
}

} // namespace

int main(int argc, char** argv)
{
   std::vector<corvid_bench::Pair> pairs = PairsFor<uint32>("uint32");
   const auto strings = PairsFor<std::string>("string");
   pairs.insert(pairs.end(), strings.begin(), strings.end());
   corvid_bench::RegisterPairs(pairs, "Queue", "deque", benchmark::kMicrosecond);

   corvid_bench::RecordingReporter reporter;
   if (!corvid_bench::RunAll(argc, argv, reporter)) return 1;
   corvid_bench::PrintPairRatios(reporter, pairs, "Queue", "deque", "us per 10000 items");
   return 0;
}
