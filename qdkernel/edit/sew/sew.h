// Sewing sheets into bodies; qk/sew.h has the contract.
#pragma once

#include <span>
#include <vector>

#include "qdkernel/topol/topology.h"

namespace qk {

// What to do where more than two edges could pair.
enum class Ambiguity { kLeave, kClearest, kNearest };

struct SewOptions {
  std::vector<double> tolerances;  // rising; at least one
  Ambiguity ambiguity = Ambiguity::kLeave;
  bool remove_duplicates = false;
  bool allow_general = false;
  bool allow_disjoint = false;
  std::vector<Edge> spared = {};  // in tag order: laminar edges that are to stay so
};

struct SewProblem {
  int kind;  // a QK_sew_problem_ token
  std::vector<Edge> edges;
};

struct SewResult {
  std::vector<Body> sewn, unsewn;  // each in the order given
  std::vector<SewProblem> problems;
};

std::vector<Edge> LaminarEdgesOf(Body body);

SewResult Sew(const std::vector<Body>& bodies, const SewOptions& options);

}  // namespace qk
