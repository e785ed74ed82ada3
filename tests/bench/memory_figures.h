// The benchmark's figures about memory over a long session: the real orvapp as a door on a
// socket pair, with whole applications typed ahead one after another, measured after 1, 100 and
// 1000 saves.
#pragma once

#include <vector>

struct MemoryFigures {
  bool ran = false;
  std::vector<int> saves;          // after how many saves each reading was taken
  std::vector<long> anon_kib;      // the process's anonymous memory then (RssAnon)
  std::vector<long> resident_kib;  // and all it had resident (VmRSS)
};

// Runs the real orvapp with --stdio --max-applications 0 and types applications ahead as fast as
// the line takes them; prints each reading as it is taken.
MemoryFigures MeasureMemory();
