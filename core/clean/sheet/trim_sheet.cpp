/*
 * Builds a new sheet body from a face, or from a chain of its fins, in two stages. Construction
 * gathers a surface and the SP-curves that bound it, and notes in ready_ whether that worked; Make
 * then turns the loops if asked, repairs the curves' directions and has the kernel build the
 * sheet. The tracker is fed at each stage, from face and edges through SP-curves to the finished
 * body, so its links must be added in that order for the final records to reach back to the face.
 * Until a trimmed sheet takes the surface, the object holds it and its destructor disposes of it.
 */
#include "core/clean/sheet/trim_sheet.h"

#include <set>

#include "core/frame/errors.h"
#include "core/frame/protected_frame.h"
#include "core/kernel/body.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/memory.h"
#include "core/kernel/surf.h"
#include "core/qd/trim/trim_data.h"
#include "qk/derived_geom.h"
#include "qk/face_measures.h"
#include "qk/thread.h"

namespace qmr {

namespace {

// The repair of the trim data before the sheet is made puts each SP-curve the way its loop runs.
constexpr int kRepairDirectionsOnly = 1;

// The classes whose fate the records tell.
const std::set<QK_CLASS_t> kTrackedClasses = {QK_CLASS_face, QK_CLASS_edge, QK_CLASS_surf,
                                              QK_CLASS_curve};

// The SP-curves, intervals and loop numbers, in four blocks from the kernel, all in one loop.
int WriteOneLoop(const std::vector<Tag>& curves, const std::vector<Interval>& intervals,
                 QK_SURF_trim_data_t& trim) {
  const int n = Count(curves);
  KernelArray<Tag> tags;
  KernelArray<QK_INTERVAL_t> ranges;
  KernelArray<int> loops, sets;
  if (int code = tags.Allocate(n)) return code;
  if (int code = ranges.Allocate(n)) return code;
  if (int code = loops.Allocate(n)) return code;
  if (int code = sets.Allocate(n)) return code;
  for (int i = 0; i < n; ++i) tags[i] = curves[i], ranges[i] = intervals[i];
  // The blocks change hands only once all four allocations have worked; an earlier return leaves
  // trim untouched.
  trim = {n, tags.Release(), ranges.Release(), loops.Release(), sets.Release()};
  return QK_ERROR_none;
}

void FreeTrim(QK_SURF_trim_data_t& trim) {
  FreeAndClear(trim.spcurves);
  FreeAndClear(trim.intervals);
  FreeAndClear(trim.trim_loop);
  FreeAndClear(trim.trim_set);
  trim.n_spcurves = 0;
}

// The face, its edges, and their curves and surface: what the records start from.
std::set<Tag> ReferenceEntities(Tag face) {
  // Being a set, it holds a curve or surface once even where several edges share it.
  std::set<Tag> entities = {face};
  Tag surf = kNullTag;
  if (ToQKApi::Face::AskSurf(face, surf) == 0 && surf != kNullTag) entities.insert(surf);
  std::vector<Tag> edges;
  ToQKApi::Face::AskEdges(face, edges);
  for (Tag edge : edges) {
    entities.insert(edge);
    Tag curve = kNullTag;
    if (ToQKApi::Edge::AskCurve(edge, curve) == 0 && curve != kNullTag) entities.insert(curve);
  }
  return entities;
}

}  // namespace

MakeTrimSheet::MakeTrimSheet(Tag face, double tolerance, bool reverse_loops)
    : face_(face), tolerance_(tolerance), reverse_loops_(reverse_loops) {
  ready_ = CollectFromFace(face);
}

MakeTrimSheet::MakeTrimSheet(const std::vector<Tag>& fins, double tolerance, bool reverse_loops)
    : tolerance_(tolerance), reverse_loops_(reverse_loops) {
  ready_ = CollectFromFins(fins);
}

MakeTrimSheet::~MakeTrimSheet() {
  // An exception that left a destructor would end the program, so none may escape the clean-up.
  DropExceptions([&] {
    ReleaseTrim();
    if (surface_ != kNullTag) ToQKApi::Geom::DeleteIfOrphan(surface_);
  });
}

void MakeTrimSheet::ReleaseTrim() { FreeTrim(trim_); }

void MakeTrimSheet::ClearLeadingOptionFlags() {
  // MakeSheet reads these options when it calls the kernel, so a change counts only if made before
  // Make.
  options_.check_loops = QK_LOGICAL_false;
  options_.check_self_contact = QK_LOGICAL_false;
  options_.check_fit = QK_LOGICAL_true;
}

bool MakeTrimSheet::CollectFromFins(const std::vector<Tag>& fins) {
  if (fins.empty()) return false;
  Tag face = kNullTag, surf = kNullTag;
  QK_LOGICAL_t sense = QK_LOGICAL_true;
  // The face is taken from the first fin alone; the rest are assumed to lie on it, as their
  // SP-curves are made on this one surface.
  if (ToQKApi::Fin::AskFace(fins.front(), face) != 0 || face == kNullTag ||
      ToQKApi::Face::AskOrientedSurf(face, surf, sense) != 0 || surf == kNullTag ||
      ToQKApi::CopyEntity(surf, surface_) != 0) {
    surface_ = kNullTag;
    return false;
  }
  if (surface_ == kNullTag) return false;
  // The sheet is made on the surface as it runs, and turned round at the end.
  if (!sense) reverse_loops_ = !reverse_loops_, reverse_body_ = true;
  tracker_.LinkPair(surf, surface_);

  // From here on a failure leaves the copied surface in surface_, where the destructor finds it.
  std::vector<Tag> curves;
  std::vector<Interval> intervals;
  for (Tag fin : fins) {
    Tag curve = kNullTag, edge = kNullTag;
    bool curve_sense = true, positive = true;
    Interval interval;
    if (ToQKApi::Fin::AskOrientedCurve(fin, curve, curve_sense) != 0) return false;
    if (curve != kNullTag && ToQKApi::Fin::FindInterval(fin, interval) != 0) return false;
    if (ToQKApi::Fin::AskEdge(fin, edge) != 0) return false;
    // A fin without a curve of its own borrows its edge's, and only then does the fin's direction
    // along the edge matter.
    if (curve == kNullTag) {
      if (edge == kNullTag) return false;
      if (ToQKApi::Edge::AskOrientedCurve(edge, curve, curve_sense) != 0 || curve == kNullTag ||
          ToQKApi::Edge::FindInterval(edge, interval) != 0 ||
          ToQKApi::Fin::IsPositive(fin, positive) != 0)
        return false;
    }
    KernelArray<Tag> made;
    // The direction flag is true when curve sense and fin direction agree. A negative fin on an
    // edge whose curve also runs against it gives false == false, hence true. A fin's own curve
    // leaves `positive` true, so its sense alone decides.
    if (QK_CURVE_make_spcurves(curve, interval, surface_, QK_LOGICAL_false, curve_sense == positive,
                               tolerance_, made.count_out(), made.out()) != QK_ERROR_none)
      return false;
    for (Tag spcurve : made) {
      Interval range;
      if (ToQKApi::Curve::AskInterval(spcurve, range) != 0) return false;
      curves.push_back(spcurve);
      intervals.push_back(range);
      // One curve can yield several SP-curves, and each is linked to the same edge.
      if (edge != kNullTag) tracker_.LinkPair(edge, spcurve);
    }
  }
  if (WriteOneLoop(curves, intervals, trim_) != 0) return false;
  face_ = face;
  return true;
}

bool MakeTrimSheet::CollectFromFace(Tag face) {
  bool is_face = false;
  if (ToQKApi::Face::IsFace(face, is_face) != 0 || !is_face) return false;
  try {
    bool sense = true;
    std::vector<FeatureGroupRecord> records;
    if (ToQKApi::Face::OutputSurfTrimmedGrouped(face, tolerance_, QK_trim_confine_no, sense,
                                                surface_, trim_, records) != 0) {
      surface_ = kNullTag;
      return false;
    }
    reverse_body_ = !sense;
    tracker_.ApplyTrackRecords(records);
    return true;
  } catch (const CQDErrorException&) {
    // Errors of this kind go on to the caller. Others that the next call does not rethrow end as a
    // plain failure, with surface_ cleared so that the destructor does not act on a tag from a
    // broken-off call.
    throw;
  } catch (...) {
    RethrowIfJumpOrClientException();
    QK_THREAD_tidy();
    surface_ = kNullTag;
    return false;
  }
}

int MakeTrimSheet::MakeSheet(Tag& body, int& result_token) {
  if (!ready_ || surface_ == kNullTag) return QK_ERROR_missing_geometry;
  // Without SP-curves the sheet is the whole surface, and the result token keeps what the caller
  // preset.
  if (trim_.n_spcurves == 0) return ToQKApi::Surf::MakeSheetBody(surface_, body);

  // The turned loops replace trim_ itself, so a second call would turn them back.
  if (reverse_loops_) {
    QIM_TrimData reversed(trim_);
    reversed.Reverse();
    ReleaseTrim();
    reversed.ToTrimData(trim_);
  }
  // The repaired curves go into a separate block because the tracker needs both lists, the old
  // tags in trim_ and the new ones in local.
  QIM_TrimData repaired(trim_);
  repaired.RepairJunctions(tolerance_, kRepairDirectionsOnly);
  QK_SURF_trim_data_t local{};
  repaired.ToTrimData(local);
  tracker_.LinkLists(ArrayOf(trim_.n_spcurves, trim_.spcurves),
                     ArrayOf(local.n_spcurves, local.spcurves));

  std::vector<FeatureGroupRecord> records;
  int code = ToQKApi::Surf::MakeSheetTrimmedTracked(surface_, local, tolerance_, options_, body,
                                                    result_token, records);
  if (code == QK_ERROR_none) {
    // The surface is the sheet's now, and no longer this object's to delete.
    surface_ = kNullTag;
    if (reverse_body_) code = ToQKApi::Body::ReverseOrientation(body);
    tracker_.ApplyTrackRecords(records);
  }
  FreeTrim(local);
  return code;
}

int MakeTrimSheet::Make(Tag& body, int& result_token, std::vector<FeatureGroupRecord>& records) {
  records.clear();
  if (int code = MakeSheet(body, result_token)) return code;
  std::vector<Tag> faces;
  // The sheet exists by now, so failing to list its faces costs only the records and is not
  // reported as an error.
  if (ToQKApi::Body::AskFaces(body, faces) != 0) return QK_ERROR_none;
  tracker_.LinkEntities(face_, faces);
  tracker_.SetEntities(ReferenceEntities(face_));
  tracker_.RecordsForBodyLinked(body, kTrackedClasses, records);
  return QK_ERROR_none;
}

}  // namespace qmr
