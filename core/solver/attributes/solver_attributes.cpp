/*
 * Keeps what the solver knows of edges, faces and surfaces in kernel attributes, so that a result
 * is worked out once and found again from the tag. An edge record binds its attribute when it is
 * made; Refresh reads the fields and, unless the edge is marked evaluated, runs the checks and
 * writes the result back. Checking a face can also write fault levels to other edges, and a cache
 * shared by the edge records spares a second check of the same face. The body-wide functions at
 * the end run these records over every edge.
 */
#include "core/solver/attributes/solver_attributes.h"

#include <algorithm>

#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/edge.h"
#include "core/kernel/face/checks.h"
#include "core/kernel/face/geometry.h"
#include "core/kernel/general.h"
#include "core/kernel/vertex.h"
#include "core/math/interval.h"
#include "core/math/model/edges.h"
#include "core/math/resolution.h"
#include "qk/attrib.h"
#include "qk/check.h"
#include "qk/classes.h"
#include "qk/tokens.h"

namespace qmr {
namespace {

// The tolerance recorded by the flag inquiries.
constexpr double kInquiryTolerance = 1e-3;
constexpr int kFaceCheckFaultLimit = 20;
constexpr int kBusyVertexFaces = 3;

// Each value is the field number passed to the kernel, so the order is the layout of the
// attribute. Read and Write leave out kStatus, which goes through AskStatus and SetStatus, so
// writing a record back does not undo a status set meanwhile.
enum EdgeField {
  kAssigned,
  kSpareReal,
  kFaultLevel,
  kSpareInt,
  kField4,
  kTolerance,
  kResolution,
  kAllAnalytic,
  kEvaluated,
  kStatus,
  kEdgeFieldCount
};
constexpr int kCreatedStatus = 1;

Tag FindOrCreateDefinition(const char* name, int owner_class, std::vector<int> field_types) {
  Tag definition = kNullTag;
  // A definition already known by the name is returned as it stands, without comparing its fields
  // with `field_types`. A changed field list has no effect while the old definition exists.
  if (QK_ATTDEF_find(name, &definition) == 0 && definition != kNullTag) return definition;
  // The form only points at `owner_class` and `field_types`, which are this function's own
  // parameters and so outlive the create call.
  const QK_ATTDEF_sf_t form{.name = name,
                            .attdef_class = QK_ATTRIB_class_working,
                            .n_owner_types = 1,
                            .owner_types = &owner_class,
                            .n_fields = static_cast<int>(field_types.size()),
                            .field_types = field_types.data()};
  return QK_ATTDEF_create(&form, &definition) == 0 ? definition : kNullTag;
}

Tag EdgeDefinition() {
  // Every field starts as an integer and the loop turns the listed ones into reals. A new real
  // field must join that list, because the type given here has to match the double or int call
  // that Read and Write use for it.
  std::vector<int> types(kEdgeFieldCount, QK_ATTRIB_field_integer);
  for (const int real : {kAssigned, kSpareReal, kTolerance, kResolution})
    types[real] = QK_ATTRIB_field_real;
  return FindOrCreateDefinition(kSolverEdgeAttribName, QK_CLASS_edge, types);
}

// The entity's attributes of the definition; none when they cannot be asked.
std::vector<Tag> AttribsOf(Tag entity, Tag definition) {
  std::vector<Tag> attribs;
  if (definition == kNullTag || ToQKApi::AskAttribs(entity, definition, attribs) != 0)
    attribs.clear();
  return attribs;
}

// A null definition would stand for every attribute, the application's too.
int DeleteAttribs(Tag entity, Tag definition) {
  return definition == kNullTag ? 0 : QK_ENTITY_delete_attribs(entity, definition);
}

template <class T>
bool AskOne(QK_ERROR_code_t (*ask)(Tag, int, int*, T**), Tag attrib, int field, T& value) {
  std::vector<T> values;
  // A field with no value or with several counts as unread, and `value` then keeps what it held.
  if (AskList(values, ask, attrib, field) != 0 || values.size() != 1) return false;
  value = values.front();
  return true;
}

// A range test, which relies on every class code from plane to torus being an analytic surface.
bool IsAnalyticClass(QK_CLASS_t kind) { return kind >= QK_CLASS_plane && kind <= QK_CLASS_torus; }

// Whether the face's surface is analytic; none when it cannot be asked.
std::optional<bool> HasAnalyticSurface(Tag face, int& code) {
  Tag surface = kNullTag;
  QK_CLASS_t kind = QK_CLASS_null;
  code = ToQKApi::Face::AskSurf(face, surface);
  if (code == 0) code = ToQKApi::AskClass(surface, kind);
  if (code != 0) return std::nullopt;
  return IsAnalyticClass(kind);
}

bool IsCleanInCache(Tag face) {
  // A face that has not been checked yet counts as not clean, so EvaluateFaultLevel measures it
  // instead of passing over it.
  const auto found = EdgeFaceCheckCache().find(face);
  return found != EdgeFaceCheckCache().end() && found->second;
}

}  // namespace

std::map<Tag, bool>& EdgeFaceCheckCache() {
  static std::map<Tag, bool> cache;
  return cache;
}

ASolverEdgeAttrib::ASolverEdgeAttrib(Tag edge) : edge_(edge), definition_(EdgeDefinition()) {
  if (definition_ == kNullTag) return;
  std::vector<Tag> attribs;
  // If the attributes cannot be asked, the record stays unbound. Creating one at this point could
  // leave the edge with two, and such an edge is bound to none.
  if (ToQKApi::AskAttribs(edge_, definition_, attribs) != 0) return;
  if (attribs.size() == 1) {
    attribute_ = attribs.front();
  } else if (attribs.empty()) {
    // Making a record is therefore more than an inquiry: an edge without an attribute leaves here
    // with one.
    CreateWithDefaults();
  }
}

int ASolverEdgeAttrib::Read() {
  if (attribute_ == kNullTag) return -1;
  // Reading stops at the first field that fails, so the members before it hold stored values and
  // those after it keep their old ones.
  const bool read = AskOne(QK_ATTRIB_ask_doubles, attribute_, kAssigned, assigned_) &&
                    AskOne(QK_ATTRIB_ask_doubles, attribute_, kSpareReal, spare_real_) &&
                    AskOne(QK_ATTRIB_ask_ints, attribute_, kFaultLevel, fault_level_) &&
                    AskOne(QK_ATTRIB_ask_ints, attribute_, kSpareInt, spare_int_) &&
                    AskOne(QK_ATTRIB_ask_ints, attribute_, kField4, field4_) &&
                    AskOne(QK_ATTRIB_ask_doubles, attribute_, kTolerance, tolerance_) &&
                    AskOne(QK_ATTRIB_ask_doubles, attribute_, kResolution, resolution_) &&
                    AskOne(QK_ATTRIB_ask_ints, attribute_, kAllAnalytic, all_analytic_) &&
                    AskOne(QK_ATTRIB_ask_ints, attribute_, kEvaluated, evaluated_);
  return read ? 0 : -1;
}

int ASolverEdgeAttrib::Write() const {
  if (attribute_ == kNullTag) return 0;
  int code = 0;
  // The remaining fields are still written after one fails; the code returned is that of the first
  // failure.
  const auto put = [&](int error) {
    if (code == 0) code = error;
  };
  put(QK_ATTRIB_set_doubles(attribute_, kAssigned, 1, &assigned_));
  put(QK_ATTRIB_set_doubles(attribute_, kSpareReal, 1, &spare_real_));
  put(QK_ATTRIB_set_ints(attribute_, kFaultLevel, 1, &fault_level_));
  put(QK_ATTRIB_set_ints(attribute_, kSpareInt, 1, &spare_int_));
  put(QK_ATTRIB_set_ints(attribute_, kField4, 1, &field4_));
  put(QK_ATTRIB_set_doubles(attribute_, kTolerance, 1, &tolerance_));
  put(QK_ATTRIB_set_doubles(attribute_, kResolution, 1, &resolution_));
  put(QK_ATTRIB_set_ints(attribute_, kAllAnalytic, 1, &all_analytic_));
  put(QK_ATTRIB_set_ints(attribute_, kEvaluated, 1, &evaluated_));
  return code;
}

int ASolverEdgeAttrib::CreateWithDefaults() {
  if (const int code = QK_ATTRIB_create_empty(edge_, definition_, &attribute_)) {
    attribute_ = kNullTag;
    return code;
  }
  // When the constructor calls this, the members still have their initial values, so Write stores
  // level kNotEvaluated and evaluated 0. The status needs its own call because Write leaves it
  // out.
  const int code = Write();
  SetStatus(kCreatedStatus);
  return code;
}

int ASolverEdgeAttrib::Refresh(double tolerance) {
  const int read = Read();
  // Set after Read, which would otherwise replace it with the stored value. The checks do not use
  // it, and it reaches the attribute only when an evaluation follows.
  tolerance_ = tolerance;
  // An unbound record evaluates too, but keeps the result in its members alone. Its evaluated_ is
  // then 1, so a second Refresh on it does not repeat the work.
  if (evaluated_ == 0) {
    Evaluate();
    Write();
  }
  return read;
}

int ASolverEdgeAttrib::Evaluate() {
  EvaluateFaultLevel();
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge_, faces);
  bool all_analytic = true;
  // Marked before the faces are asked: if a surface cannot be had, the edge still counts as
  // evaluated and all_analytic_ keeps its former value, initially -1. An edge without faces comes
  // out as all analytic.
  evaluated_ = 1;
  for (const Tag face : faces) {
    int code = 0;
    const std::optional<bool> analytic = HasAnalyticSurface(face, code);
    if (!analytic) return code;
    all_analytic = all_analytic && *analytic;
  }
  all_analytic_ = all_analytic ? 1 : 0;
  return 0;
}

void ASolverEdgeAttrib::Worsen(int level) {
  assigned_ = 0;
  // kNotEvaluated and kSound are below every fault, so a plain minimum would never let a fault in.
  // From kSound, level 3 gives 3, a following 2 gives 2, and another 3 leaves it at 2.
  fault_level_ = fault_level_ <= kSound ? level : std::min(fault_level_, level);
}

// Gives an edge that a face's check names the fault level, unless it has a worse one. One that its
// own evaluation found sound takes the level too: the face's check has named it since.
void SetNeighbourFaultLevel(Tag edge, int level) {
  ASolverEdgeAttrib neighbour(edge);
  // The stored level has to be read first, or Worsen would start from the defaults and Write would
  // overwrite every field with them.
  neighbour.Read();
  neighbour.Worsen(level);
  neighbour.Write();
}

void ASolverEdgeAttrib::EvaluateFaultLevel() {
  // A level that another edge's evaluation has already written here is kept, and the checks below
  // are skipped.
  if (fault_level_ != kNotEvaluated) return;
  assigned_ = 0;
  fault_level_ = kSound;
  double precision = 0;
  // An edge with a precision wider than exact stays kSound without being checked.
  if (ToQKApi::Edge::AskPrecision(edge_, precision) == 0 && precision > QK_EXACT_PRECISION) return;

  std::vector<CheckRecord> faults;
  ToQKApi::Edge::CheckFaults18280(edge_, faults);
  if (std::ranges::any_of(faults, [](const CheckRecord& fault) {
        return fault.state == QK_check_vertex_off_curve;
      })) {
    // This is the worst level, so nothing found on the faces could change it.
    fault_level_ = kVertexOffCurve;
    return;
  }

  const auto assign = [&](std::span<const Tag> edges, int level) {
    for (const Tag edge : edges) {
      // The record's own level is changed in memory. Through a second record of the same edge it
      // would be lost, because the Write in Refresh stores this record's members afterwards.
      if (edge == edge_) {
        Worsen(level);
      } else {
        SetNeighbourFaultLevel(edge, level);
      }
    }
  };
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge_, faces);
  for (const Tag face : faces) {
    // A face in the cache has already passed its faults on to the edges they concern, so it is not
    // checked again.
    if (!EdgeFaceCheckCache().contains(face)) {
      QKFaceCheckOptions options = ToQKApi::Face::DefaultCheckOptions();
      options.max_faults = kFaceCheckFaultLimit;
      options.geom = QK_check_geom_no;
      const int code = ToQKApi::Face::CheckWithOptions(face, options, faults);
      for (const CheckRecord& fault : faults) {
        std::vector<Tag> edges;
        // An edge fault names the edge itself. A vertex fault names a vertex, and is charged to
        // the vertex's edges on this face when it is off the face, but to all the edges at it when
        // it is off a curve.
        switch (fault.state) {
          case QK_check_edge_off_face:
            assign({&fault.entity_2, 1}, kEdgeOffFace);
            break;
          case QK_check_vertex_off_face:
            ToQKApi::Vertex::AskEdgesOfFace(fault.entity_2, face, edges);
            assign(edges, kVertexOrCurveOffFace);
            break;
          case QK_check_vertex_off_curve:
            ToQKApi::Vertex::AskOrientedEdges(fault.entity_2, edges);
            assign(edges, kVertexOffCurve);
            break;
          default:
            break;
        }
      }
      EdgeFaceCheckCache()[face] = code == 0 && faults.empty();
    }
    // Only the measuring is skipped. The loop goes on, so that the remaining faces are still
    // checked, their verdicts cached and their faults passed to other edges.
    if (fault_level_ != kSound) continue;
    Tag curve = kNullTag;
    Interval interval;
    if (ToQKApi::Edge::AskCurve(edge_, curve) != 0 || curve == kNullTag ||
        ToQKApi::Edge::FindInterval(edge_, interval) != 0) {
      continue;
    }
    // Measures the curve against every face not known to be clean, which catches a gap that the
    // face checks did not report. Once one is found the level is no longer kSound, so later faces
    // are not measured.
    for (const Tag other : faces) {
      double deviation = 0;
      if (IsCleanInCache(other) ||
          MaxCurveSurfaceDeviation(curve, interval, other, deviation) != 0) {
        continue;
      }
      if (deviation > kLinearResolution) {
        Worsen(kVertexOrCurveOffFace);
        break;
      }
    }
  }
}

int ASolverEdgeAttrib::Invalidate() {
  // Write stores all the members, so what survives depends on what the record has read. On one
  // just made the defaults go in, and the fault level is evaluated afresh; after a Read the stored
  // level stays, and EvaluateFaultLevel leaves it alone.
  evaluated_ = 0;
  return Write();
}

bool ASolverEdgeAttrib::IsAllFacesAnalytic() {
  Refresh(kInquiryTolerance);
  // The initial -1, for not known, answers no.
  return all_analytic_ == 1;
}

bool ASolverEdgeAttrib::HasFault() {
  Refresh(kInquiryTolerance);
  return fault_level_ != kSound;
}

int ASolverEdgeAttrib::AskField4(double tolerance) {
  Refresh(tolerance);
  return field4_;
}

void ASolverEdgeAttrib::AskStatus(int& status) const {
  std::vector<int> values;
  if (attribute_ != kNullTag && AskList(values, QK_ATTRIB_ask_ints, attribute_, kStatus) == 0 &&
      !values.empty()) {
    status = values.front();
  }
}

void ASolverEdgeAttrib::SetStatus(int status) const {
  if (attribute_ != kNullTag) QK_ATTRIB_set_ints(attribute_, kStatus, 1, &status);
}

bool ASolverEdgeAttrib::HasMixedFaces() const {
  std::vector<Tag> faces;
  ToQKApi::Edge::AskFaces(edge_, faces);
  bool analytic = false, other = false;
  for (const Tag face : faces) {
    int code = 0;
    const std::optional<bool> is_analytic = HasAnalyticSurface(face, code);
    // The answer then rests on the faces seen so far.
    if (!is_analytic) break;
    (*is_analytic ? analytic : other) = true;
  }
  return analytic && other;
}

bool ASolverEdgeAttrib::IsTolerant() const {
  Tag curve = kNullTag;
  double precision = 0;
  ToQKApi::Edge::AskCurve(edge_, curve);
  // A precision that cannot be asked counts as not exact.
  return curve == kNullTag || ToQKApi::Edge::AskPrecision(edge_, precision) != 0 ||
         precision != QK_EXACT_PRECISION;
}

ASolverFaceSimpSurfAttrib::ASolverFaceSimpSurfAttrib(Tag face)
    : face_(face),
      definition_(FindOrCreateDefinition(kSolverFaceSurfaceAttribName, QK_CLASS_face,
                                         {QK_ATTRIB_field_integer})) {}

bool ASolverFaceSimpSurfAttrib::Set(Tag surface, bool same_sense, int flag) const {
  if (definition_ == kNullTag) return false;
  std::vector<Tag> attribs = AttribsOf(face_, definition_);
  Tag attrib = attribs.size() == 1 ? attribs.front() : kNullTag;
  if (attrib == kNullTag && QK_ATTRIB_create_empty(face_, definition_, &attrib) != 0) return false;
  // All three values go into the one integer field, in the order in which Ask takes them out.
  const int values[3] = {surface, same_sense ? 1 : 0, flag};
  return QK_ATTRIB_set_ints(attrib, 0, 3, values) == 0;
}

bool ASolverFaceSimpSurfAttrib::Ask(Tag& surface, bool& same_sense, int* flag) const {
  surface = kNullTag;
  same_sense = true;
  const std::vector<Tag> attribs = AttribsOf(face_, definition_);
  std::vector<int> values;
  if (attribs.empty() || AskList(values, QK_ATTRIB_ask_ints, attribs.front(), 0) != 0 ||
      values.size() != 3) {
    return false;
  }
  surface = values[0];
  same_sense = values[1] != 0;
  if (flag) *flag = values[2];
  return true;
}

ASolverSurfGroupAttrib::ASolverSurfGroupAttrib(Tag surface)
    : entity_(surface),
      definition_(FindOrCreateDefinition(kSolverSurfaceOwnersAttribName, QK_CLASS_surf,
                                         {QK_ATTRIB_field_integer})) {}

int ASolverSurfGroupAttrib::IncrementOwners(int& count, int delta) {
  const std::vector<Tag> attribs = AttribsOf(entity_, definition_);
  // A surface without an attribute, or whose field cannot be read, starts from 0. With 2 stored
  // and a delta of 3, `count` becomes 5.
  int value = 0;
  if (attribs.size() == 1) {
    attribute_ = attribs.front();
    AskOne(QK_ATTRIB_ask_ints, attribute_, 0, value);
  } else if (const int code = QK_ATTRIB_create_empty(entity_, definition_, &attribute_)) {
    return code;
  }
  count = value + delta;
  return QK_ATTRIB_set_ints(attribute_, 0, 1, &count);
}

int ASolverSurfGroupAttrib::DecrementOwners(int& count, int delta) {
  const std::vector<Tag> attribs = AttribsOf(entity_, definition_);
  // `count` is left untouched here although the code is 0, so the caller has to give it a value
  // first.
  if (attribs.size() != 1) return 0;
  attribute_ = attribs.front();
  int value = 0;
  AskOne(QK_ATTRIB_ask_ints, attribute_, 0, value);
  // With 2 stored and a delta of 3 this gives 0, not -1. The attribute stays, holding 0, until
  // Delete.
  count = std::max(value - delta, 0);
  return QK_ATTRIB_set_ints(attribute_, 0, 1, &count);
}

int ASolverSurfGroupAttrib::Delete() const { return DeleteAttribs(entity_, definition_); }

int DeleteAttribRecordAttribs(const ASolverEdgeAttrib& record) {
  return DeleteAttribs(record.edge(), record.definition());
}

int DeleteAttribRecordAttribs(const ASolverFaceSimpSurfAttrib& record) {
  return DeleteAttribs(record.entity(), record.definition());
}

int CountAnalyticEdgeStates(Tag body, HealEdgesStatistics& statistics) {
  EdgeFaceCheckCache().clear();
  std::vector<Tag> edges, vertices;
  ToQKApi::Body::AskEdges(body, edges);
  ToQKApi::Body::AskVertices(body, vertices);
  statistics.edges = static_cast<int>(edges.size());
  statistics.busy_vertices = static_cast<int>(std::ranges::count_if(vertices, [](Tag vertex) {
    int faces = 0;
    // Four faces make a vertex busy, three do not; one whose faces cannot be counted is left out.
    return ToQKApi::Vertex::CountFaces(vertex, faces) == 0 && faces > kBusyVertexFaces;
  }));
  for (const Tag edge : edges) {
    ASolverEdgeAttrib record(edge);
    record.Refresh(kInquiryTolerance);
    const bool analytic = record.IsAllFacesAnalytic();
    // The two counts below are added to, whereas those above are assigned, so `statistics` should
    // come in with its counts at 0. An edge can be in both.
    if (record.HasFault() && analytic) ++statistics.faulty_analytic_edges;
    if (record.IsTolerant() && analytic) ++statistics.tolerant_analytic_edges;
  }
  // Verdicts are kept by tag alone and would go stale once the faces change, so none is left for
  // later callers.
  EdgeFaceCheckCache().clear();
  return 0;
}

int CollectFlaggedAsolverEdges(Tag body, std::vector<Tag>& edges) {
  edges.clear();
  std::vector<Tag> all;
  ToQKApi::Body::AskEdges(body, all);
  for (const Tag edge : all) {
    int status = 0;
    // AskStatus may leave `status` as it was, and the 0 it starts with matches no rebuilt edge.
    ASolverEdgeAttrib(edge).AskStatus(status);
    if (status == ASolverEdgeAttrib::kRebuilt) edges.push_back(edge);
  }
  return 0;
}

int DeleteAsolverEdgeAttribs(Tag body) {
  std::vector<Tag> edges;
  ToQKApi::Body::AskEdges(body, edges);
  int code = 0;
  // Deletion goes by definition, not by the bound attribute, so an edge with several loses them
  // all. One that had none is given one by the constructor and loses it again here.
  for (const Tag edge : edges) code = DeleteAttribRecordAttribs(ASolverEdgeAttrib(edge));
  return code;
}

}  // namespace qmr
