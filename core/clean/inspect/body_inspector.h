// Runs the kernel's checks over a body from the geometry upwards. What rests on something faulty is
// not checked, so that a fault is reported at its cause and not again at each of its effects.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "core/math/check_record.h"
#include "qmr/inspect.h"

namespace qmr {

// Every step returns 0, or the code that ends the inspection. The model is not changed.
class BodyInspector {
 public:
  // The arrays of the options must outlive the inspector.
  BodyInspector(Tag body, const QMR_BODY_inspect_o_t& options);

  // The structure of the topology, without which no other check can be trusted.
  int CheckBodyFirst(bool& found);

  // All else that the options ask for.
  int CheckEntities();

  // Those of nominal curves come last, and beyond `max_faults`.
  std::vector<QMR_inspect_fault_t> Faults() const;

 private:
  using CheckRecords = std::vector<CheckRecord>;

  int CollectEntities();

  // In geometry_checks.cpp.
  int CheckPartGeometry();
  int CheckNominalGeometry();
  int CheckEdgeGeometry();
  int CheckExactEdgeCurve(Tag edge, std::set<Tag>& reported_geoms);
  int CheckFinCurves(Tag edge, std::set<Tag>& reported_geoms);
  int CheckCurveOrTrimmedOwner(Tag edge, Tag curve, CheckRecords& faults, Tag& faulty_geom);
  int CheckFaceSurfaces();
  int CheckDependentGeometry();
  int CheckGeom(Tag geom, int max_faults, bool full, CheckRecords& faults);

  // In topology_checks.cpp.
  int CheckEdges();
  int CheckFaces();
  int CheckBodyLast();
  int CheckFacePairs();
  int CheckNeighbouringFaces(QK_FACE_check_pair_o_t& options);
  int CheckOverlappingFaces(QK_FACE_check_pair_o_t& options);
  int CheckFacePair(Tag face_1, Tag face_2, QK_FACE_check_pair_o_t& options);

  void Append(const QMR_inspect_fault_t& fault);
  int AppendConverted(std::span<const CheckRecord> faults);
  // Appends the faults and counts them.
  int Gather(const CheckRecords& faults);
  void GatherMissingGeometry(Tag topol);

  // Makes a fault of a check that could not be run. A null entity is taken from the kernel's last
  // error; false when that cannot be asked.
  bool RecordCheckFailure(Tag entity, Tag other);
  // From 32.1.1 records the failure of a check and returns 0; before, returns its code.
  int AbsorbFailure(int code, Tag entity, Tag other = kNullTag);

  int BlockFacesOf(Tag edge);
  int FaultsToAskFor() const;

  const Tag body_;
  const QMR_BODY_inspect_o_t options_;
  const bool check_geometry_in_full_;
  std::set<Tag> edges_, faces_;

  std::vector<QMR_inspect_fault_t> faults_, nominal_faults_;
  int remaining_;                 // How many more faults are wanted. It may go negative.
  std::set<Tag> reported_edges_;  // Those with faulty geometry.
  std::set<Tag> blocked_faces_;   // Those that are faulty, or have a faulty edge or surface.
};

}  // namespace qmr
