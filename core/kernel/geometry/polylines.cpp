/*
 * Reads kernel polylines into position lists and creates polylines from such lists. Both readers
 * go through AskForm, which gives the kernel's array to a KernelArray, so positions must be copied
 * out before that array leaves scope. RebuildPolyline uses both sides: it reads with AskPline,
 * walks between two stored positions and creates the stretch with CreatePolyline.
 */
#include <optional>

#include "core/kernel/conventions.h"
#include "core/kernel/forms.h"

namespace qmr::ToQKApi {
namespace {

// The form, whose positions `stored` takes over to free them.
int AskForm(Tag pline, QK_PLINE_sf_t& form, KernelArray<QK_VECTOR_t>& stored) {
  if (int code = AskValue(form, QK_PLINE_ask, pline)) return code;
  *stored.out() = form.positions;
  *stored.count_out() = form.n_positions;
  return QK_ERROR_none;
}

}  // namespace

int AskPline(Tag pline, std::vector<Vector3>& positions, double* base_parameter, bool* closed) {
  QK_PLINE_sf_t form;
  KernelArray<QK_VECTOR_t> stored;
  if (int code = AskForm(pline, form, stored)) return code;
  // Positions are appended, so a caller who wants just this polyline must pass an empty list.
  positions.insert(positions.end(), stored.begin(), stored.end());
  if (base_parameter) *base_parameter = form.base_parameter;
  if (closed) *closed = form.closed != QK_LOGICAL_false;  // Any logical but false.
  return QK_ERROR_none;
}

int AskPlineEnds(Tag pline, Vector3& first, Vector3& last, bool& closed) {
  first = last = {};
  closed = false;
  QK_PLINE_sf_t form;
  KernelArray<QK_VECTOR_t> stored;
  if (int code = AskForm(pline, form, stored)) return code;
  if (stored.empty()) return QK_ERROR_none;
  closed = IsTrue(form.closed);
  first = stored[0];
  // A closed polyline ends where it starts, so the last stored position is not its end.
  last = closed ? first : Vector3(stored[stored.size() - 1]);
  return QK_ERROR_none;
}

int CreatePolyline(std::span<const Vector3> positions, Tag& pline) {
  const bool closed = !positions.empty() && PointsCoincide(positions.front(), positions.back());
  // The closing position is not stored twice: A, B, C, A becomes A, B, C with the closed flag set.
  std::vector<QK_VECTOR_t> stored(positions.begin(), positions.end() - closed);
  const QK_PLINE_sf_t form = {Count(stored), stored.data(), closed, 0};
  return QK_PLINE_create(&form, &pline);
}

int RebuildPolyline(Tag pline, const Vector3& from, const Vector3& to, bool forward, Tag& stretch) {
  stretch = kNullTag;
  std::vector<Vector3> positions;
  bool closed = false;
  if (int code = AskPline(pline, positions, nullptr, &closed)) return code;

  const int n = Count(positions);
  std::optional<int> start, end;
  for (int i = 0; i < n; ++i) {
    if (PointsCoincide(positions[i], from)) {
      start = i;
    } else if (PointsCoincide(positions[i], to)) {
      end = i;
    }
  }
  // An open polyline cannot wrap round, so the direction must agree with the order of the indices:
  // from 1 to 3 works forward and is refused backward.
  if (!start || !end || (!closed && forward != (*start < *end))) return QMR_ERROR_unsuitable_entity;

  std::vector<Vector3> way = {positions[*start]};
  for (int i = *start; i != *end;) {
    // Adding n - 1 steps back without going negative. With n = 5, forward from 3 to 1 visits 3, 4,
    // 0, 1, and backward from 1 to 4 visits 1, 0, 4.
    i = (i + (forward ? 1 : n - 1)) % n;
    way.push_back(positions[i]);
  }
  return CreatePolyline(way, stretch);
}

}  // namespace qmr::ToQKApi
