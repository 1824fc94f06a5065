// Planned failures of what the plug-ins call, for tests: each point (every allocation, or one
// Win32 function) counts the calls the plug-ins make through it, and a plan makes some of them
// fail. The plug-ins' own gates ask FailsNow before each call; the stand-in's functions never
// do, so the host's and the tests' own calls are not counted. Never included by plug-in code
// other than those gates; tests reach it through tests/support.
#pragma once

#define STANDIN_FAILURES __attribute__((visibility("default")))

namespace standin {

inline constexpr int kFailurePoints = 64;

// Calls `first` .. `first + count - 1` through the point, counted from 1 from now, fail; a
// negative count fails every call from `first` on. A new plan for a point replaces its old one.
STANDIN_FAILURES void PlanFailures(int point, int first, int count);
// Calls through the point since it was last planned or reset, failed ones included. Calls are
// counted only while some point has a plan.
STANDIN_FAILURES int FailurePointCalls(int point);
// Failures handed out, at every point, since the last reset.
STANDIN_FAILURES int FailuresGiven();
// No plans, every count back to 0.
STANDIN_FAILURES void ResetFailurePlans();

// For the plug-ins' gates: counts one call through the point; true when it is to fail.
STANDIN_FAILURES bool FailsNow(int point);
// Whether any point has a plan; until one has, a gate need not ask FailsNow, and a plug-in's
// calls cost one test more than without the gates.
STANDIN_FAILURES extern bool gFailurePlanned;

}  // namespace standin
