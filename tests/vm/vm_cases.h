// What the programs in the machine share: a case's outcome (its first
// failed expectation) and the run of a table of cases, one line each, that
// the host side reads back from the console.
#pragma once

#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <string>

namespace scanwire::vm {

// The first failed expectation of a case, with what was seen.
struct Outcome {
    std::string failure;
    bool Expect(bool ok, const std::string& what) {
        if (!ok && failure.empty()) failure = what;
        return ok;
    }
};

template <typename... Args>
struct CaseOf {
    const char* name;
    void (*run)(Args..., Outcome&);
};

// Runs each case with `args`, prints "case NAME: pass (N ms)" or "case
// NAME: FAIL: why", then "LABEL summary: P passed, F failed"; returns F.
template <typename... Args>
int RunCases(std::span<const CaseOf<Args...>> cases, const char* label, Args... args) {
    int passed = 0, failed = 0;
    for (const auto& c : cases) {
        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        try {
            c.run(args..., outcome);
        } catch (const std::exception& e) {
            outcome.Expect(false, std::string("exception: ") + e.what());
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (outcome.failure.empty()) {
            ++passed;
            std::printf("case %s: pass (%lld ms)\n", c.name, static_cast<long long>(ms));
        } else {
            ++failed;
            std::printf("case %s: FAIL: %s\n", c.name, outcome.failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%s summary: %d passed, %d failed\n", label, passed, failed);
    std::fflush(stdout);
    return failed;
}

}  // namespace scanwire::vm
