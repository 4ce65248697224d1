#include "core/qd/heal/corner_split.h"

#include <algorithm>

#include "core/kernel/bspline.h"
#include "core/kernel/curve.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom_guard.h"
#include "core/kernel/surf.h"
#include "core/qd/spline/bsurf_data.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using Pieces = std::vector<GeomTagGuard>;

// Appends what `make(interval, piece)` makes of each stretch between the cuts.
void AddPieces(const Interval& range, const std::vector<double>& cuts, Pieces& pieces,
               const auto& make) {
  for (size_t i = 0; i <= cuts.size(); ++i) {
    make(Interval(i == 0 ? range.low : cuts[i - 1], i == cuts.size() ? range.high : cuts[i]),
         pieces.emplace_back().out());
  }
}

// The pieces in place of the wholes, which are deleted; or the wholes, unless every piece was made.
std::vector<Tag> Exchange(const std::vector<Tag>& wholes, Pieces pieces) {
  if (pieces.empty() || std::ranges::count(pieces, kNullTag, &GeomTagGuard::tag) > 0) return wholes;
  for (const Tag whole : wholes) DeleteEntity(whole);
  std::vector<Tag> tags;
  for (GeomTagGuard& piece : pieces) tags.push_back(piece.Release());
  return tags;
}

Pieces SmoothPiecesOf(Tag bcurve, double tolerance) {
  Pieces pieces;
  std::vector<double> corners;
  Interval range;
  if (FindBCurveG1Discontinuities(bcurve, corners) || corners.empty() ||
      Curve::AskInterval(bcurve, range))
    return pieces;
  AddPieces(range, corners, pieces, [&](const Interval& part, Tag& piece) {
    Curve::MakeBCurve(bcurve, part, tolerance, piece);
  });
  return pieces;
}

Pieces CutAcross(const std::vector<Tag>& bsurfs, int direction, const std::vector<double>& creases,
                 double tolerance) {
  Pieces pieces;
  if (creases.empty()) return pieces;
  for (const Tag bsurf : bsurfs) {
    UVBox box;
    Surf::AskUVBox(bsurf, box);
    AddPieces(box.Range(direction), creases, pieces, [&](const Interval& part, Tag& piece) {
      box.low[direction] = part.low;
      box.high[direction] = part.high;
      Surf::MakeBSurf(bsurf, box, tolerance, piece);
    });
  }
  return pieces;
}

}  // namespace

std::vector<Tag> SplitBCurveAtCorners(Tag bcurve, double tolerance) {
  return Exchange({bcurve}, SmoothPiecesOf(bcurve, tolerance));
}

std::vector<Tag> SplitSPCurveAtCorners(Tag spcurve, double tolerance) {
  Tag uv_curve, surf;
  AskSPCurve(spcurve, uv_curve, surf);
  Pieces pieces;
  // A piece that cannot be put on the surface leaves an empty place, and so the SP-curve stays
  // whole: dropping that piece alone would leave a hole in the healed curve.
  for (GeomTagGuard& uv_piece : SmoothPiecesOf(uv_curve, tolerance)) {
    if (CreateSpcurveOnSurf(uv_piece.tag(), surf, pieces.emplace_back().out()) == QK_ERROR_none)
      uv_piece.Release();
  }
  return Exchange({spcurve}, std::move(pieces));
}

std::vector<Tag> SplitBSurfAtCreases(Tag bsurf, double tolerance) {
  std::vector<Tag> whole{bsurf};
  std::vector<double> u_creases, v_creases;
  if (FindBSurfG1Discontinuities(bsurf, u_creases, v_creases)) return whole;
  const std::vector<Tag> strips = Exchange(whole, CutAcross(whole, kAlongU, u_creases, tolerance));
  if (strips.size() <= u_creases.size()) return whole;
  return Exchange(strips, CutAcross(strips, kAlongV, v_creases, tolerance));
}

}  // namespace qmr
