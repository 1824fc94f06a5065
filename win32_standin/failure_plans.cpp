// The counts and plans behind standin_failure_control.h. Plug-ins call on the host's one
// thread, so plain counters do.
#include "standin_failure_control.h"

namespace standin {
namespace {

struct Point {
  int calls = 0;
  int first = 0;  // 0: no plan
  int count = 0;  // negative: every call from `first` on
};

Point gPoints[kFailurePoints];
int gFailuresGiven = 0;

bool Valid(int point) {
  return point >= 0 && point < kFailurePoints;
}

}  // namespace

bool gFailurePlanned = false;

void PlanFailures(int point, int first, int count) {
  if (!Valid(point)) return;
  gPoints[point] = {0, first > 0 ? first : 0, count};
  gFailurePlanned = false;
  for (const Point& p : gPoints) gFailurePlanned = gFailurePlanned || p.first != 0;
}

int FailurePointCalls(int point) {
  return Valid(point) ? gPoints[point].calls : 0;
}

int FailuresGiven() {
  return gFailuresGiven;
}

void ResetFailurePlans() {
  for (Point& p : gPoints) p = {};
  gFailuresGiven = 0;
  gFailurePlanned = false;
}

bool FailsNow(int point) {
  if (!gFailurePlanned || !Valid(point)) return false;
  Point& p = gPoints[point];
  ++p.calls;
  if (p.first == 0 || p.calls < p.first) return false;
  if (p.count >= 0 && p.calls >= p.first + p.count) return false;
  ++gFailuresGiven;
  return true;
}

}  // namespace standin
