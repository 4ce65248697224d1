// The solver's working state on edges, faces and surfaces, kept in kernel attributes so that it
// travels with the entities and is found again from a tag. The records are light handles that never
// own their attribute; the library deletes the attributes before its operations end.
#pragma once

#include <map>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

inline constexpr char kSolverEdgeAttribName[] = "QIM_ASOLVER_EDGE_ATTRIB";
inline constexpr char kSolverFaceSurfaceAttribName[] = "QIM_ASOLVER_FACE_SIMP_SURF_ATTRIB";
inline constexpr char kSolverSurfaceOwnersAttribName[] = "QIM_ASOLVER_SURF_OWNERS_ATTRIB";

// What is known of an edge: how badly it fits its faces, and whether they are all analytic. An edge
// that carries more than one such attribute is bound to none, and its record then does nothing.
class ASolverEdgeAttrib {
 public:
  // The status of an edge whose curve the rebuild has replaced.
  static constexpr int kRebuilt = 2;

  // Binds the edge's attribute, and gives it one with the defaults when it has none.
  explicit ASolverEdgeAttrib(Tag edge);

  // The fields into the record; -1 at the first that does not hold one value.
  int Read();
  int Write() const;
  int CreateWithDefaults();

  // Reads, and evaluates what has not been evaluated since the edge last changed.
  int Refresh(double tolerance);
  int Evaluate();
  // Fault level: kNotEvaluated, kSound, or the kind of fault found, the worst the least.
  void EvaluateFaultLevel();
  int Invalidate();

  bool IsAllFacesAnalytic();
  bool HasFault();
  int AskField4(double tolerance);
  // Leaves `status` alone when the field holds no value.
  void AskStatus(int& status) const;
  void SetStatus(int status) const;
  // Whether some of the edge's faces are analytic and some not.
  bool HasMixedFaces() const;
  // Without a curve, or not exact.
  bool IsTolerant() const;

  Tag edge() const { return edge_; }
  Tag definition() const { return definition_; }
  Tag attribute() const { return attribute_; }
  int fault_level() const { return fault_level_; }

  enum FaultLevel {
    kNotEvaluated = -1,
    kSound = 0,
    kVertexOffCurve = 1,
    kVertexOrCurveOffFace = 2,
    kEdgeOffFace = 3
  };

 private:
  friend void SetNeighbourFaultLevel(Tag edge, int level);
  // A level of kSound becomes `level`; another the lesser of the two.
  void Worsen(int level);

  Tag edge_;
  Tag definition_ = kNullTag;
  Tag attribute_ = kNullTag;
  double assigned_ = -1;  // 0 once a fault level is assigned
  double spare_real_ = -1;
  int fault_level_ = kNotEvaluated;
  int spare_int_ = -1;
  int field4_ = -1;
  double tolerance_ = 1e-6;
  double resolution_ = 1e-8;
  int all_analytic_ = -1;
  int evaluated_ = 0;
};

// The surface chosen to replace a face's surface.
class ASolverFaceSimpSurfAttrib {
 public:
  explicit ASolverFaceSimpSurfAttrib(Tag face);

  bool Set(Tag surface, bool same_sense, int flag) const;
  // Presets surface null and same sense true; true only for a record of three values.
  bool Ask(Tag& surface, bool& same_sense, int* flag) const;

  Tag entity() const { return face_; }
  Tag definition() const { return definition_; }

 private:
  Tag face_;
  Tag definition_ = kNullTag;
};

// How many faces the grouping has given a surface.
class ASolverSurfGroupAttrib {
 public:
  explicit ASolverSurfGroupAttrib(Tag surface);

  int IncrementOwners(int& count, int delta);
  // Never below 0; nothing without an attribute.
  int DecrementOwners(int& count, int delta);
  int Delete() const;

 private:
  Tag entity_;
  Tag definition_ = kNullTag;
  Tag attribute_ = kNullTag;
};

// Deletes every attribute of the record's definition from its entity.
int DeleteAttribRecordAttribs(const ASolverEdgeAttrib& record);
int DeleteAttribRecordAttribs(const ASolverFaceSimpSurfAttrib& record);

// Whether each face that was checked had no fault. It lasts as long as the library, and is emptied
// at the start of each pass that needs verdicts on the faces as they are now.
std::map<Tag, bool>& EdgeFaceCheckCache();

struct HealEdgesStatistics {
  int edges = 0;
  int faulty_analytic_edges = 0;
  int tolerant_analytic_edges = 0;
  int busy_vertices = 0;  // with more than three faces
};

// Evaluates every edge of the body. Always 0.
int CountAnalyticEdgeStates(Tag body, HealEdgesStatistics& statistics);
// The edges whose curves the rebuild replaced. Always 0.
int CollectFlaggedAsolverEdges(Tag body, std::vector<Tag>& edges);
// The code of the last deletion.
int DeleteAsolverEdgeAttribs(Tag body);

}  // namespace qmr
