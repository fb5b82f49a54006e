/*
 * Times the main run loop in two ways: posting tasks and draining them, and firing timers
 * scheduled out of order on a manual clock. Each benchmark counts what ran and skips with an error
 * if anything is missing.
 */
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>

#include <benchmark/benchmark.h>

namespace {

void PostAndRunMainQueueTasks(benchmark::State& state) {
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    const int64_t count = state.range(0);
    int64_t ran = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < count; ++i) loop.post([&ran] { ++ran; });
        loop.drain();
    }
    // `ran` accumulates over all iterations, so the expected total is `count` times the iteration
    // count.
    if (ran != count * static_cast<int64_t>(state.iterations())) state.SkipWithError("tasks lost");
    state.SetItemsProcessed(ran);
    loop.reset();
}
BENCHMARK(PostAndRunMainQueueTasks)->Arg(100000)->Unit(benchmark::kMillisecond);

void FireTimersOnManualClock(benchmark::State& state) {
    auto& loop = NSRunLoop::mainRunLoop();
    const int64_t count = state.range(0);
    int64_t fired = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loop.reset();
        // A new clock at 0 for each round, so every round's fire dates fall at the same times.
        loop.setClock(std::make_shared<ManualClock>(0.0));
        state.ResumeTiming();
        // Distinct fire dates, scheduled out of order, so the loop has to sort them.
        for (int64_t i = 0; i < count; ++i)
            NSTimer::scheduledTimerWithTimeInterval(1.0 + static_cast<double>((i * 7919) % count) * 0.001, false,
                                                    [&fired](const std::shared_ptr<NSTimer>&) { ++fired; });
        // The offsets `(i * 7919) % count` run from 0 to count-1, so the last timer is due at 1 +
        // (count-1)*0.001, which is 10.999 s for count 10000. Advancing to 11.0 s covers every
        // timer.
        loop.advance(1.0 + static_cast<double>(count) * 0.001);
    }
    if (fired != count * static_cast<int64_t>(state.iterations())) state.SkipWithError("timers lost");
    state.SetItemsProcessed(fired);
    loop.reset();
}
BENCHMARK(FireTimersOnManualClock)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
