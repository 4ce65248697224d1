// The parameter ranges of a surface, and what lies at their ends.
#include "core/kernel/conventions.h"
#include "core/kernel/surf.h"

namespace qmr::ToQKApi::Surf {
namespace {

// On failure both directions are plain: extendable, and not periodic.
int AskParamsOrPlain(Tag surf, QKSurfParams& params) {
  // The range is left at zero to zero, while the tokens are set by name so that no test for a
  // closed, degenerate or infinite bound succeeds after a failure.
  QK_PARAM_sf_t plain{};
  plain.low_bound = plain.high_bound = QK_bound_extendable;
  plain.periodic = QK_periodic_no;
  return AskValueOr(params, {plain, plain}, QK_SURF_ask_params, surf);
}

// Looser than PeriodOf and AskPeriods, which ask for QK_periodic_yes: a token that is neither yes
// nor no wraps here but has a period of 0.
bool Wraps(const QK_PARAM_sf_t& param) { return param.periodic != QK_periodic_no; }

bool BothBoundsAre(int bound, const QK_PARAM_sf_t& param) {
  return param.low_bound == bound && param.high_bound == bound;
}

// The length of the range is a period only where the direction is periodic: 0 to 10 gives 10 then,
// and 0 otherwise.
double PeriodOf(const QK_PARAM_sf_t& param) {
  return param.periodic == QK_periodic_yes ? IntervalLength(param.range) : 0;
}

void TellDegenerateSides(const QK_PARAM_sf_t& param, bool sides[2]) {
  sides[0] = param.low_bound == QK_bound_degenerate;
  sides[1] = param.high_bound == QK_bound_degenerate;
}

}  // namespace

int AskUVBox(Tag surf, UVBox& box) { return QK_SURF_ask_uvbox(surf, AsKernel(&box)); }

int AskPeriodicFlags(Tag surf, bool& u_periodic, bool& v_periodic) {
  return AskPeriodicity(surf, u_periodic, v_periodic);
}

// The flags are written even on failure, as false, but the ranges only on success. A null range
// pointer skips that range.
int AskPeriodicity(Tag surf, bool& u_periodic, bool& v_periodic, Interval* u_range,
                   Interval* v_range) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  u_periodic = Wraps(params.u);
  v_periodic = Wraps(params.v);
  if (code != QK_ERROR_none) return code;
  if (u_range) *u_range = params.u.range;
  if (v_range) *v_range = params.v.range;
  return QK_ERROR_none;
}

int AskPeriodicityAndBounds(Tag surf, bool& u_periodic, bool& v_periodic, bool& u_closed,
                            bool& v_closed) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  u_periodic = Wraps(params.u);
  v_periodic = Wraps(params.v);
  u_closed = BothBoundsAre(QK_bound_closed, params.u);
  v_closed = BothBoundsAre(QK_bound_closed, params.v);
  return code;
}

// After a failure the sides and the box are untouched, so a caller that reads them regardless must
// preset them, as AskDegenerateSides does with the sides.
int AskParamInfo(Tag surf, bool& u_periodic, bool& v_periodic, bool u_sides[2], bool v_sides[2],
                 UVBox* box) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  u_periodic = Wraps(params.u);
  v_periodic = Wraps(params.v);
  if (code != QK_ERROR_none) return code;
  TellDegenerateSides(params.u, u_sides);
  TellDegenerateSides(params.v, v_sides);
  if (box) *box = UVBox::FromRanges(params.u.range, params.v.range);
  return QK_ERROR_none;
}

// A direction is lost if `surf` wraps there and `other` does not. A failed ask for `other` reads
// as not periodic, and so perhaps as lost, which is why the flags count only with a code of
// success. The code for `surf` goes first.
int AskLostPeriodicity(Tag surf, Tag other, bool& u_lost, bool& v_lost) {
  QKSurfParams before, after;
  const int code_before = AskParamsOrPlain(surf, before);
  const int code_after = AskParamsOrPlain(other, after);
  u_lost = Wraps(before.u) && !Wraps(after.u);
  v_lost = Wraps(before.v) && !Wraps(after.v);
  return code_before ? code_before : code_after;
}

int IsClosed(Tag surf, bool& closed) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  // A surface closes if it wraps one way and, the other way, either wraps too or shrinks to a
  // point at both ends. A torus is the first case and a sphere the second; an open cylinder is
  // neither. Both directions are tried as the one around.
  const auto closes = [](const QK_PARAM_sf_t& around, const QK_PARAM_sf_t& across) {
    return Wraps(around) && (Wraps(across) || BothBoundsAre(QK_bound_degenerate, across));
  };
  closed = closes(params.u, params.v) || closes(params.v, params.u);
  return code;
}

int AskPeriods(Tag surf, bool& u_periodic, bool& v_periodic, double& u_period, double& v_period) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  // Tests for QK_periodic_yes rather than calling Wraps, so that a true flag goes with the
  // condition on which PeriodOf gives the length of the range.
  u_periodic = params.u.periodic == QK_periodic_yes;
  v_periodic = params.v.periodic == QK_periodic_yes;
  if (code != QK_ERROR_none) return code;
  u_period = PeriodOf(params.u);
  v_period = PeriodOf(params.v);
  return QK_ERROR_none;
}

int AskPeriodLengths(Tag surf, double& u_period, double& v_period) {
  // Preset because AskPeriods leaves the periods alone when it fails; the caller then gets zeros.
  u_period = v_period = 0;
  bool u_periodic, v_periodic;
  return AskPeriods(surf, u_periodic, v_periodic, u_period, v_period);
}

// The low end comes first in each pair. After a failure all four are QK_bound_extendable.
int AskBoundTokens(Tag surf, int u_bounds[2], int v_bounds[2]) {
  QKSurfParams params;
  const int code = AskParamsOrPlain(surf, params);
  u_bounds[0] = params.u.low_bound;
  u_bounds[1] = params.u.high_bound;
  v_bounds[0] = params.v.low_bound;
  v_bounds[1] = params.v.high_bound;
  return code;
}

int AskBothBoundsToken18003(Tag surf, bool& u_closed, bool& v_closed) {
  bool u_periodic, v_periodic;
  return AskPeriodicityAndBounds(surf, u_periodic, v_periodic, u_closed, v_closed);
}

int AskDegenerateSides(Tag surf, bool u_sides[2], bool v_sides[2], UVBox* box) {
  u_sides[0] = u_sides[1] = v_sides[0] = v_sides[1] = false;
  bool u_periodic, v_periodic;
  return AskParamInfo(surf, u_periodic, v_periodic, u_sides, v_sides, box);
}

// A degenerate side is a single point in space, so one corner of the box on that side is enough to
// evaluate it. Sides that share a corner can give the same point twice, and a side that fails to
// evaluate is left out without changing the code.
int AskDegeneratePoints(Tag surf, std::vector<Vector3>& points) {
  points.clear();
  bool u_sides[2], v_sides[2];
  UVBox box;
  const int code = AskDegenerateSides(surf, u_sides, v_sides, &box);
  const std::pair<bool, Vector2> sides[] = {{u_sides[0], box.low},
                                            {u_sides[1], {box.high.u, box.low.v}},
                                            {v_sides[0], box.low},
                                            {v_sides[1], {box.low.u, box.high.v}}};
  for (const auto& [degenerate, uv] : sides) {
    Vector3 point;
    if (degenerate && Eval(surf, uv, point) == QK_ERROR_none) points.push_back(point);
  }
  return code;
}

}  // namespace qmr::ToQKApi::Surf
