// A query that takes a set number of processing calls, and a clock the tests move by hand.
#pragma once

#include "wendralruntime/base/timer.h"
#include "wendralruntime/querysystem/iquery.h"

#include <string>
#include <vector>

namespace navtest {

// Raw ticks are milliseconds; each processing call of a FakeQuery moves the clock by its cost.
// With readStep set, every read moves it on by that much as well.
struct ScriptedClock : Ostra::TimerOverride {
    Ostra::i64 ticks = 0;
    Ostra::i64 readStep = 0;
    Ostra::u32 GetTicksMs() override { return Ostra::u32(ticks); }
    Ostra::i64 GetRawTicks() override {
        const Ostra::i64 now = ticks;
        ticks += readStep;
        return now;
    }
    Ostra::i64 GetRawFrequency() override { return 1000; }
};

struct FakeQuery final : Ostra::IQuery {
    explicit FakeQuery(int callsToFinish = 1, ScriptedClock *clock = nullptr, Ostra::i64 costMs = 0,
                       std::vector<std::string> *journal = nullptr, std::string name = {})
        : callsToFinish(callsToFinish), clock(clock), costMs(costMs), journal(journal),
          name(std::move(name)) {}

    Ostra::u32 GetType() const override { return 0; }
    void ProcessAPI(Ostra::WorkingMemory *) override {
        ++calls;
        if (clock) clock->ticks += costMs;
        if (journal) journal->push_back("process " + name);
        SetProcessStatus(calls >= callsToFinish ? Ostra::QueryProcessStatus_Done
                                                : Ostra::QueryProcessStatus_InProgress);
    }
    void CancelProcessing(Ostra::WorkingMemory *) override { ++cancelsInProcess; }

    int callsToFinish;
    ScriptedClock *clock;
    Ostra::i64 costMs;
    std::vector<std::string> *journal;
    std::string name;
    int calls = 0;
    int cancelsInProcess = 0;
};

// Counts its calls, and notes them in a journal when given one.
struct CountingObserver final : Ostra::IQueryObserver {
    explicit CountingObserver(std::vector<std::string> *journal = nullptr, std::string name = {})
        : journal(journal), name(std::move(name)) {}
    void OnDone() override {
        ++done;
        if (journal) journal->push_back("done " + name);
    }
    std::vector<std::string> *journal;
    std::string name;
    int done = 0;
};

} // namespace navtest
