/*
 * Runs the kernel's checks again on the entities that a clean report entry names and hands back
 * the faults present now. RefreshCleanReportRecord decides whether an entry needs this and calls
 * Recheck for the entities still alive; Recheck chooses the check by class and answers a loop by
 * its face. RecheckEdge and RecheckFace give such a fresh list for one entity and overwrite the
 * list passed in. The Ask calls return a nonzero code on failure, so a condition such as
 * !Fin::AskEdge(...) means that the answer was found.
 */
#include "core/clean/cleaner/recheck.h"

#include <algorithm>

#include "core/clean/inspect/curve_checks.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/topology.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/geom.h"
#include "core/kernel/vertex.h"

namespace qmr {
namespace {

using namespace ToQKApi;
using Faults = std::vector<CheckRecord>;

constexpr int kAllFaults = 100000;

// The two lists must be different vectors, since a vector may not insert a range of its own
// elements.
void Append(Faults& faults, const Faults& more) {
  faults.insert(faults.end(), more.begin(), more.end());
}

// Edges checked on behalf of a vertex or a face take the plain default options instead.
QKEdgeCheckOptions ReportingEdgeOptions() {
  QKEdgeCheckOptions options = QK_EDGE_check_o_default();
  options.generation = kReportingCheckGeneration;
  return options;
}

Faults FaultsOfEdge(Tag edge, const QKEdgeCheckOptions& options) {
  Faults faults;
  Edge::CheckWithOptions(edge, options, faults);
  return faults;
}

void AppendFaultsOfEdges(Faults& faults, const std::vector<Tag>& edges) {
  for (const Tag edge : edges) Append(faults, FaultsOfEdge(edge, QK_EDGE_check_o_default()));
}

void AppendFaultsOfFinCurve(Faults& faults, Tag fin, Tag curve) {
  Faults found;
  if (curve != kNullTag)
    CheckFinCurveOrTrimmedOwner(fin, curve, kMinFaultsPerCheck, kMinFaultsPerCheck, found, nullptr,
                                /*full=*/false);
  Append(faults, found);
}

void AppendFaultsOfBoundaryCurves(Faults& faults, Tag face) {
  std::vector<Tag> fins;
  Face::AskFins(face, fins);
  for (const Tag fin : fins) {
    Tag curve, edge;
    Fin::AskCurve(fin, curve);
    // A fin without a curve of its own is checked with the one its edge gives. If the face uses
    // such an edge twice, the curve is checked once for each fin.
    if (curve == kNullTag && !Fin::AskEdge(fin, edge)) Edge::AskCurveOrFinCurve(edge, curve);
    AppendFaultsOfFinCurve(faults, fin, curve);
  }
}

void RecheckFin(Tag fin, Faults& faults, Tag& part) {
  if (Tag edge; !Fin::AskEdge(fin, edge)) {
    // The edge is checked here without geometry and fit; the fin's own curve has its check below.
    // The result is assigned, not appended, so this step has to come first.
    QKEdgeCheckOptions options = ReportingEdgeOptions();
    options.geom = QK_check_geom_no;
    options.fit = QK_check_fit_no;
    faults = FaultsOfEdge(edge, options);
    Edge::AskBody(edge, part);
  }
  if (Tag curve; !Fin::AskCurve(fin, curve)) AppendFaultsOfFinCurve(faults, fin, curve);
}

// The present faults of an entity of any class, and the part that it is in.
Faults Recheck(Tag entity, Tag& part) {
  // An entity of a class without a branch below gives an empty list and leaves part as the caller
  // set it.
  Faults faults;
  QK_CLASS_t kind = QK_CLASS_null;
  AskClass(entity, kind);
  if (kind == QK_CLASS_vertex) {
    std::vector<Tag> edges;
    Vertex::AskOrientedEdges(entity, edges);
    AppendFaultsOfEdges(faults, edges);
    Vertex::AskBody(entity, part);
  } else if (kind == QK_CLASS_edge) {
    faults = FaultsOfEdge(entity, ReportingEdgeOptions());
    Edge::AskBody(entity, part);
  } else if (kind == QK_CLASS_fin) {
    RecheckFin(entity, faults, part);
  } else if (Tag face; kind == QK_CLASS_loop && !AskValue(face, QK_LOOP_ask_face, entity)) {
    return Recheck(face, part);
  } else if (kind == QK_CLASS_face) {
    RecheckFace(entity, faults);
    Face::AskBody(entity, part);
  } else if (bool is_geom; !IsGeom(entity, is_geom) && is_geom) {
    Geom::Check(entity, faults, kMinFaultsPerCheck, /*full=*/false, /*data_only=*/false);
    Geom::AskPart(entity, part);
  }
  return faults;
}

bool RefreshMissingGeometry(const CheckRecord& fault, Faults& faults) {
  const Tag entity = fault.entity_1;
  std::vector<QK_CLASS_t> classes;
  if (AskClasses({&entity, 1}, classes)) return BehaviourFrom(32, 0, 7);
  if (classes.front() != QK_CLASS_edge) return BehaviourFrom(32, 0, 7) && !BehaviourFrom(32, 1);

  // An edge that has no faults any more returns true with an empty list, which leaves nothing in
  // place of the entry.
  if (int count; !Edge::CountFaults(entity, QK_EDGE_check_o_default(), count) && count == 0)
    return true;
  // An edge still at fault, or one whose faults cannot be counted, gets a record for each fin
  // without a curve and the original record last: two such fins make three records.
  std::vector<Tag> fins;
  AskFinsWithoutCurve(entity, fins);
  for (const Tag fin : fins) faults.emplace_back(fault.state, fin, fault.entity_2, fault.position);
  faults.push_back(fault);
  return true;
}

// Geometry that a repair has left behind in the part does no harm.
void DropFaultsOfConstruction(Tag part, Faults& faults) {
  std::vector<Tag> construction;
  Body::AskPartGeoms(part, construction);
  std::erase_if(faults, [&](const CheckRecord& fault) {
    return std::ranges::count(construction, fault.entity_1) > 0;
  });
}

}  // namespace

bool RefreshCleanReportRecord(CleanReportRecord& record, Faults& faults) {
  const CheckRecord& fault = record.fault;
  faults.clear();
  if (record.flag && fault.state == QK_check_missing_geometry)
    return RefreshMissingGeometry(fault, faults);

  std::vector<Tag> survivors;
  // Null slots are skipped. An entity that is dead or cannot be asked about sets the flag, which
  // stays set on the record after the return. The record's code is read as an entity tag like the
  // other two.
  for (const Tag entity : {fault.entity_1, fault.entity_2, record.code}) {
    if (entity == kNullTag) continue;
    if (bool alive; IsEntityBool(entity, alive) || !alive) {
      record.flag = true;
    } else {
      survivors.push_back(entity);
    }
  }
  if (!record.flag) return false;

  // A clash belongs to a pair of faces, so it is asked of the pair; the survivors below are
  // rechecked one at a time.
  if (fault.state == QK_check_faces_clash)
    Face::CheckPair(fault.entity_1, fault.entity_2, QK_FACE_check_pair_o_default(), faults);
  // Shared by all the calls below: the last entity that yields a part decides whose construction
  // geometry is left out.
  Tag part = kNullTag;
  for (const Tag entity : survivors) Append(faults, Recheck(entity, part));
  if (part != kNullTag) DropFaultsOfConstruction(part, faults);
  return true;
}

void RecheckEdge(Tag edge, Faults& faults) {
  faults = FaultsOfEdge(edge, ReportingEdgeOptions());
  for (CheckRecord& fault : faults) {
    QK_CLASS_t kind;
    if (fault.state != QK_check_self_intersecting || AskClass(fault.entity_1, kind) ||
        kind != QK_CLASS_trcurve)
      continue;
    Interval bounds;
    if (Tag basis; !AskTRCurve(fault.entity_1, basis, bounds)) fault.entity_1 = basis;
  }
}

void RecheckFace(Tag face, Faults& faults) {
  QKFaceCheckOptions options = QK_FACE_check_o_default();
  options.max_faults = kAllFaults;
  options.generation = kReportingCheckGeneration;
  Faults own;
  Face::CheckWithOptions(face, options, own);

  faults.clear();
  // Both kinds of fault taken out here are replaced by what the checks of the edges or boundary
  // curves find, and the rest of the face's own faults follow. A face with an outside_size_box
  // fault and one other ends with its edges' faults, then the other.
  if (std::erase_if(
          own, [](const CheckRecord& fault) { return fault.state == QK_check_outside_size_box; })) {
    std::vector<Tag> edges;
    Face::AskEdges(face, edges);
    AppendFaultsOfEdges(faults, edges);
  }
  // A not_smooth fault that names no second entity stays in the face's own list.
  if (std::erase_if(own, [](const CheckRecord& fault) {
        return fault.state == QK_check_not_smooth && fault.entity_2 != kNullTag;
      }))
    AppendFaultsOfBoundaryCurves(faults, face);
  Append(faults, own);
}

int AskFinsWithoutCurve(Tag edge, std::vector<Tag>& fins) {
  std::vector<Tag> all;
  if (int code = Edge::AskFins(edge, all)) return code;
  return ForEachUntilError(all, [&](Tag fin) {
    Tag curve;
    // A fin without a curve answers with code 0 and a null tag, so it is told apart from a failed
    // query, which ends the walk.
    const int code = Fin::AskCurve(fin, curve);
    if (!code && curve == kNullTag) fins.push_back(fin);
    return code;
  });
}

}  // namespace qmr
