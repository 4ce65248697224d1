// The pieces of a remade face joined into one sheet: those to keep united, and those marked for it
// cut out of them.
#include <algorithm>
#include <functional>
#include <ranges>

#include "core/clean/sheet/sheet_face_cleaner.h"
#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/frame/versioned_options.h"
#include "core/kernel/body.h"
#include "core/kernel/face/edits.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/general.h"
#include "core/kernel/memory.h"
#include "core/kernel/values.h"
#include "core/kernel/vertex.h"
#include "qk/boolean.h"
#include "qk/thread.h"

namespace qmr {

namespace {

// What the failure of a boolean is thrown as, inside its own guard.
constexpr int kBooleanRefused = 9999;
// Two faces of a union match one of the cut-out sheet when their vertices' centroids lie closer
// than this, squared, and their areas agree to this fraction.
constexpr double kSameCentroidSquared = 1e-10;
constexpr double kSameAreaFraction = 1e-3;
constexpr double kNoAreaOfOld = 1e-16;
constexpr double kNoAreaOfNew = 1e-15;
constexpr double kLeastEdgePrecision = 5e-9;

// Unites the tools with the target, all or nothing. Any failure, a jump or a thrown error too, is
// undone and leaves no error behind; only the application's own exception passes, after the
// kernel has been tidied.
int GuardedUnite(Tag target, std::span<const Tag> tools) {
  ScopedMark mark;
  QK_BODY_boolean_o_t options = QK_BODY_boolean_o_default();
  SetVersionedBooleanOptions(options);
  int code = QK_ERROR_none;
  try {
    const bool finished = RunInProtectedFrame([&] {
      ScopedTrackResult tracking;
      KernelResult<QK_boolean_r_t, QK_boolean_r_f> result;
      if (QK_BODY_boolean_2(target, Count(tools), tools.data(), &options, &tracking, &result) !=
              QK_ERROR_none ||
          result.status == QK_boolean_failed)
        throw CQDSeriousErrorException(kBooleanRefused);
    });
    if (!finished) {
      // A jump that left no error behind is still a failure: the union is rolled back below, so
      // it must not read as done.
      code = LastErrorCode() != 0 ? LastErrorCode() : QMR_ERROR_kernel_rte;
      mark.RollBack();
    }
  } catch (const CClientEndogenousException&) {
    DebugTrace(1, "Client threw an exception through Quendrite\n");
    QK_THREAD_tidy();
    mark.RollBack();
    SetLastError(QMR_ERROR_client_exception, QMR_ERROR_serious);
    throw;
  } catch (...) {
    RethrowIfJump();
    DebugTrace(1, "QK Function threw a bad exception\n");
    QK_THREAD_tidy();
    mark.RollBack();
    code = QMR_ERROR_kernel_rte;
  }
  TakeLastError();
  if (code == QK_ERROR_none) mark.Keep();
  return code;
}

bool AreaOf(Tag face, double& area) { return QKOrDefault::Topol::EvalAmount(face, area); }

bool IsSameFace(Tag made, Tag old) {
  Vector3 made_centre, old_centre;
  double made_area = 0, old_area = 0;
  if (!FaceVertexCentroid(made, made_centre) || !FaceVertexCentroid(old, old_centre) ||
      VectorLengthSquared(made_centre - old_centre) >= kSameCentroidSquared ||
      !AreaOf(made, made_area) || !AreaOf(old, old_area))
    return false;
  if (std::abs(old_area) < kNoAreaOfOld) return std::abs(made_area) < kNoAreaOfNew;
  // Signed, so that a face smaller than the old one matches too.
  return (made_area - old_area) / made_area < kSameAreaFraction;
}

// Moves the slivers among the pieces to the end, in no kept order, and returns where they start.
std::vector<Tag>::iterator PartitionSliverPieces(std::vector<Tag>& pieces,
                                                 const std::function<bool(Tag)>& is_sliver) {
  return std::partition(pieces.begin(), pieces.end(), std::not_fn(is_sliver));
}

void DeleteAll(std::span<const Tag> bodies) {
  for (Tag body : bodies) ToQKApi::DeleteEntity(body);
}

}  // namespace

bool FaceVertexCentroid(Tag face, Vector3& centroid) {
  std::vector<Tag> vertices;
  if (ToQKApi::Face::AskVertices(face, vertices) != 0) return false;
  centroid = {};
  int found = 0;
  for (Tag vertex : vertices) {
    Vector3 position;
    if (ToQKApi::Vertex::AskPosition(vertex, position) != 0) continue;
    centroid = centroid + position;
    ++found;
  }
  if (found > 0) centroid = centroid / found;
  return true;
}

bool SheetFaceCleaner::IsSliverPiece(Tag piece) const {
  std::vector<Tag> faces;
  double precision = kLeastEdgePrecision;
  if (ToQKApi::Body::AskFaces(piece, faces) != 0 || faces.size() != 1 ||
      ToQKApi::Face::FindMaxEdgePrecision(faces.front(), precision) != 0)
    return false;
  double width = 0;
  return QD_Face(faces.front()).IsSliver(std::max(precision, tolerance_), width);
}

bool SheetFaceCleaner::CombinePieces(std::vector<Tag>& kept, std::vector<Tag>& cut_out) {
  // From 30.0.0 pieces that are slivers take no part, unless nothing else is left.
  return VersionAtLeast(BehaviourVersion(), Release(30, 0))
             ? CombinePiecesSetAsideSlivers(kept, cut_out)
             : CombinePiecesKeepSlivers(kept, cut_out);
}

bool SheetFaceCleaner::CombinePiecesSetAsideSlivers(std::vector<Tag>& kept,
                                                    std::vector<Tag>& cut_out) {
  const auto set_aside = [&](std::vector<Tag>& pieces) {
    const auto slivers =
        PartitionSliverPieces(pieces, [&](Tag piece) { return IsSliverPiece(piece); });
    std::vector<Tag> aside(slivers, pieces.end());
    pieces.erase(slivers, pieces.end());
    return aside;
  };
  std::vector<Tag> kept_aside = set_aside(kept);
  std::vector<Tag> cut_aside = set_aside(cut_out);

  if (kept.size() + cut_out.size() < 2) {
    const auto take_last = [](std::vector<Tag>& aside) {
      const Tag last = aside.back();
      aside.pop_back();
      return last;
    };
    if (kept.size() == 1 || cut_out.size() == 1) {
      result_body_ = kept.size() == 1 ? kept.front() : cut_out.front();
    } else if (!kept_aside.empty()) {
      result_body_ = take_last(kept_aside);
    } else if (!cut_aside.empty()) {
      result_body_ = take_last(cut_aside);
    } else {
      result_body_ = kNullTag;
      return false;
    }
    ToQKApi::DeleteEntities(kept_aside);
    ToQKApi::DeleteEntities(cut_aside);
    return PassesFinalCheck();
  }
  ToQKApi::DeleteEntities(kept_aside);
  ToQKApi::DeleteEntities(cut_aside);
  return CombinePiecesKeepSlivers(kept, cut_out);
}

bool SheetFaceCleaner::CombinePiecesKeepSlivers(std::vector<Tag>& kept, std::vector<Tag>& cut_out) {
  if (kept.size() + cut_out.size() < 2) {
    if (kept.empty() && cut_out.empty()) {
      result_body_ = kNullTag;
      return false;
    }
    result_body_ = kept.empty() ? cut_out.front() : kept.front();
    return PassesFinalCheck();
  }

  Tag body_a = kNullTag;
  if (kept.empty()) {
    DeleteAll(cut_out);
    return false;
  }
  if (kept.size() == 1) {
    body_a = kept.front();
  } else if (!UnitePieces(kept, body_a)) {
    DeleteAll(kept);
    if (body_a != kNullTag) ToQKApi::DeleteEntity(body_a);
    DeleteAll(cut_out);
    return false;
  }

  Tag body_b = kNullTag;
  if (cut_out.size() == 1) {
    body_b = cut_out.front();
  } else if (cut_out.size() > 1 && !UnitePieces(cut_out, body_b)) {
    ToQKApi::DeleteEntity(body_a);
    DeleteAll(cut_out);
    return false;
  }

  if (body_b != kNullTag) {
    if (!CutOutPieces(body_a, body_b)) {
      if (body_a != kNullTag) ToQKApi::DeleteEntity(body_a);
      if (body_b != kNullTag) ToQKApi::DeleteEntity(body_b);
      return false;
    }
  }
  result_body_ = body_a;
  return PassesFinalCheck();
}

bool SheetFaceCleaner::PassesFinalCheck() const {
  int faults = 0;
  return ToQKApi::Body::CountFaultsOfCheck28(result_body_, faults) == 0 && faults == 0;
}

bool SheetFaceCleaner::UnitePieces(std::vector<Tag>& pieces, Tag& result) {
  result = kNullTag;
  // From 33.1.0 the face's own body is the target, so that the union keeps its tag.
  if (VersionAtLeast(version_, Release(33, 1)) && pieces.back() != body_) {
    const auto own = std::ranges::find(pieces, body_);
    if (own != pieces.end()) std::rotate(own, own + 1, pieces.end());
  }
  const Tag target = pieces.back();
  if (GuardedUnite(target, std::span(pieces).first(pieces.size() - 1)) != 0) return false;
  ToQKApi::Body::ShareGeom(target, false);
  result = target;
  return true;
}

bool SheetFaceCleaner::CutOutPieces(Tag& body_a, Tag& body_b) {
  std::vector<Tag> old_faces;
  ToQKApi::Body::AskFaces(body_b, old_faces);
  if (GuardedUnite(body_b, {&body_a, 1}) != 0) return false;
  const Tag united = std::exchange(body_b, kNullTag);

  std::vector<Tag> faces, unmatched;
  ToQKApi::Body::AskFaces(united, faces);
  for (Tag face : faces) {
    if (std::ranges::none_of(old_faces, [&](Tag old) { return IsSameFace(face, old); }))
      unmatched.push_back(face);
  }
  Tag sheet = kNullTag;
  const bool made = !unmatched.empty() && ToQKApi::Face::MakeSheetBody(unmatched, sheet) == 0 &&
                    sheet != kNullTag;
  body_a = made ? sheet : kNullTag;
  if (made) ToQKApi::Body::ShareGeom(sheet, false);
  ToQKApi::DeleteEntity(united);
  return made;
}

}  // namespace qmr
