// Faces so narrow that they are better taken out than mended.
#include "core/clean/facefix/remove_face_errors.h"
#include "core/features/slivers/sliver_face_finder.h"
#include "core/qd/qd_face.h"

namespace qmr {

bool RemoveFaceErrors::IsSliverFace(Tag face, double tolerance) {
  constexpr double kUnmeasuredWidth = 1000.0;
  double width = kUnmeasuredWidth;
  return QD_Face(face).IsSliver(tolerance, width);
}

bool RemoveFaceErrors::RemoveSliverFace(Tag face, double tolerance) {
  return SliverFaceFinder(body_, tolerance, version_).RemoveSliverFace(face, tolerance) == 0;
}

}  // namespace qmr
