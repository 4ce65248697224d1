/*
 * Writes bodies as the records of a part file, with one BodyWriter for each body and a single run
 * of ids through them all. Records refer to entities by id, so Write goes from what is referred to
 * towards what refers to it, from geometry up to groups and attributes. Name gives an entity its
 * id and lists it, and the last steps work from that list. Geometry that the reader makes by
 * itself, such as the point of a vertex, gets no record but the negated id of its owner.
 */
#include <algorithm>
#include <map>
#include <unordered_map>

#include "qdkernel/io/attribute_records.h"
#include "qdkernel/io/geometry_records.h"
#include "qdkernel/io/part_file.h"
#include "qdkernel/store/group.h"
#include "qdkernel/topol/course.h"
#include "qdkernel/topol/ownership.h"
#include "qk/errors.h"

namespace qk {
namespace {

template <class T>
std::vector<T> Sorted(std::vector<T> entities) {
  SortUnique(entities);
  return entities;
}

// A 0 in the file stands for kExactPrecision, and the reader turns it back.
double PrecisionField(double precision) { return precision == kExactPrecision ? 0 : precision; }

// The holder of a fin's bounds, if they are the whole of an SP-curve, as the fin's record implies.
CurveEntity ImpliedBounds(Fin fin) {
  const CurveEntity holder = fin.curve();
  const CurveEntity curve = CurveSlot(fin).curve();
  // A fin without bounds stops at the first test, where both are the same curve. An SP-curve over
  // [0, 1] held over [0, 1] is implied, but held over [0, 0.5] it needs a record. So does a holder
  // with a second fin or with owners, since others refer to it.
  const bool implied = holder != curve && curve.kind() == QK_CLASS_spcurve &&
                       holder.value().interval() == curve.value().interval() &&
                       holder.CountReferrers(Role::kFinCurve) == 1 && holder.owners().empty();
  return implied ? holder : CurveEntity();
}

class BodyWriter {
 public:
  BodyWriter(Body body, FieldWriter& out, int& last_id)
      : body_(body), out_(out), last_id_(last_id) {}

  // The order matters beyond the references: construction, attributes and identifiers are drawn
  // from named_, so each must follow the steps that name what it covers. Attributes on groups, for
  // instance, are found only because the groups come first.
  void Write() {
    WriteHead();
    for (const GeomEntity geom : ExplicitGeometry()) WriteGeom(geom);
    for (const Vertex vertex : body_.vertices()) WriteVertex(vertex);
    for (const Edge edge : body_.edges()) WriteEdge(edge);
    WriteFaces();
    WriteRegions();
    WriteConstruction();
    WriteGroups();
    WriteAttributes();
    WriteIdentifiers();
  }

 private:
  // Null gives 0, which the reader takes for no entity. An entity without an id makes at() throw,
  // so a dangling reference is not written.
  int IdOf(Entity entity) const { return entity ? ids_.at(entity) : 0; }

  // The first id given to an entity stays. Naming it again, or naming null, does nothing, so
  // named_ has no duplicates.
  void Name(Entity entity, int id) {
    if (entity && ids_.emplace(entity, id).second) named_.push_back(entity);
  }

  // Starts a record, which makes `entity` if there is one.
  FieldWriter& Start(std::string_view word, Entity entity = {}) {
    // Faces, loops and fins were named beforehand and keep those ids. Otherwise the next number is
    // drawn, even for a record that makes no entity: in the first body, "body" gets 1 and
    // "verbatim" gets 2.
    const int id = ids_.contains(entity) ? IdOf(entity) : ++last_id_;
    Name(entity, id);
    return out_.Word(word) << id;
  }

  template <class T>
  void WriteIds(const std::vector<T>& entities) {
    out_.Count(entities.size());
    for (const Entity entity : entities) out_ << IdOf(entity);
  }

  void WriteHead() {
    const bool solid = std::ranges::any_of(body_.regions(), &Region::solid);
    Start("body", body_).Word(solid ? "solid" : "sheet").EndRecord();
    (Start("verbatim") << body_.flagged_general() << body_.keeps_nominal_curves()).EndRecord();
  }

  // The geometry that needs records of its own, each after its dependents.
  std::vector<GeomEntity> ExplicitGeometry() const {
    std::vector<GeomEntity> all = body_.geometry();
    std::vector<GeomEntity> implied;
    for (const Vertex vertex : body_.vertices()) implied.push_back(vertex.point());
    for (const Face face : body_.faces()) all.push_back(face.surface());
    for (const Edge edge : body_.edges()) {
      for (const CurveSlot slot : SlotsOf(edge))
        all.insert(all.end(), {slot.attached(), slot.curve()});
      for (const Fin fin : edge.fins()) implied.push_back(ImpliedBounds(fin));
    }
    // Both lists must be sorted here, since the binary search below relies on it.
    SortUnique(all);
    SortUnique(implied);
    std::erase_if(all, [&](GeomEntity geom) {
      return std::binary_search(implied.begin(), implied.end(), geom);
    });
    return WithDependents(all);
  }

  void WriteGeom(GeomEntity geom) {
    if (const auto point = geom.As<PointEntity>()) {
      return (Start("point", point) << point.position()).EndRecord();
    }
    const auto shape = geom.As<ShapeEntity>();
    const Geometry& value = *shape.geometry();
    const auto curve = shape.As<CurveEntity>();
    // Dependents come earlier in the list, so their depths are known. The limit is the reader's
    // own: a shape at depth 17 stops the transmission here, with its tag, instead of giving a file
    // that Receive would refuse.
    const int depth = DepthOf(shape, depths_);
    Require(depth <= kDeepestGeometry, QK_ERROR_unsupported, shape.tag());
    depths_[shape] = depth;
    Start(curve && curve.holds_bounds() ? "bounds" : WordOf(value), shape);
    for (const ShapeEntity dependent : shape.dependents()) out_ << IdOf(dependent);
    WriteGeometry(value, out_);
    out_.EndRecord();
    // Follows its shape at once, because ReadClosure refuses a shape that is already in use.
    if (const std::optional<Closure> closure = FalseClosure(value)) {
      (Start("closure") << IdOf(shape) << (*closure)[0] << (*closure)[1]).EndRecord();
    }
  }

  void WriteVertex(Vertex vertex) {
    Start(vertex.point() ? "vertex" : "bare_vertex", vertex);
    if (vertex.point()) out_ << vertex.position();
    (out_ << PrecisionField(vertex.precision())).EndRecord();
    // The reader files the point under the same negated id, so later records can name it. The null
    // point of a bare vertex is skipped by Name.
    Name(vertex.point(), -IdOf(vertex));
  }

  void WriteEdge(Edge edge) {
    const std::optional<Course> course = OwnCourse(edge);
    // If either end does not fit, a default Interval is written in its place. Nothing is lost, as
    // WriteHead always writes a verbatim record and ReadEdge then leaves the interval unused.
    const bool measured = course && Fits(course->interval.low) && Fits(course->interval.high);
    Start("edge", edge) << IdOf(edge.start()) << IdOf(edge.end())
                        << PrecisionField(edge.precision()) << IdOf(edge.curve());
    (out_.Sense(edge.curve_sense()) << (measured ? course->interval : Interval())).EndRecord();
    if (edge.nominal()) {
      (Start("nominal") << IdOf(edge) << IdOf(edge.nominal()))
          .Sense(edge.nominal_sense())
          .EndRecord();
    }
  }

  // The records go shell by shell, but their ids in tag order, which the reader then restores.
  void WriteFaces() {
    // Ids are handed out before any record is written, and Start then finds them. With last_id_ at
    // 20, two faces get 21 and 22, two loops 23 and 24, and the fins go on from 25, whatever shell
    // they are written under.
    for (const Face face : body_.faces()) Name(face, ++last_id_);
    for (const Loop loop : Sorted(body_.loops())) Name(loop, ++last_id_);
    for (const Fin fin : Sorted(body_.fins())) Name(fin, ++last_id_);

    std::map<Shell, std::vector<Face>> boundaries;
    for (const Face face : body_.faces()) {
      // The lesser of its two shells decides, so a face between two shells is written once.
      boundaries[std::min(face.front_shell(), face.back_shell())].push_back(face);
    }
    for (const auto& [shell, faces] : boundaries) {
      Start("shell").EndRecord();
      for (const Face face : faces) WriteFace(face);
    }
  }

  void WriteFace(Face face) {
    (Start("face", face) << IdOf(face.surface())).Sense(face.sense()).EndRecord();
    for (const Loop loop : face.loops()) {
      (Start("loop", loop) << IdOf(loop.isolated_vertex())).EndRecord();
      for (const Fin fin : loop.fins()) WriteFin(fin);
    }
  }

  void WriteFin(Fin fin) {
    const CurveEntity implied = ImpliedBounds(fin);
    (Start("fin", fin) << IdOf(fin.edge())).Sense(fin.positive());
    // With implied bounds the record names the SP-curve beneath them, and the reader attaches it
    // over its whole interval again. The holder then takes the negated id of the fin, under which
    // MakeFin files it.
    out_ << IdOf(implied ? CurveSlot(fin).curve() : fin.curve());
    out_.Sense(fin.curve_sense()).EndRecord();
    Name(implied, -IdOf(fin));
  }

  void WriteRegions() {
    for (const Region region : body_.regions())
      (Start("region", region) << region.solid()).EndRecord();
    for (const Shell shell : Sorted(body_.shells())) {
      Start("boundary", shell) << IdOf(shell.region()) << IdOf(shell.lone_vertex());
      for (const Role role : {Role::kFaceFrontShell, Role::kFaceBackShell, Role::kEdgeWireShell}) {
        WriteIds(shell.Referrers<Entity>(role));
      }
      out_.EndRecord();
    }
  }

  void WriteConstruction() {
    // Starting from named_ takes in points and bounds that have only a negated id. Geometry that
    // belongs to another body is left out.
    std::vector<Entity> construction = named_;
    std::erase_if(construction, [&](Entity entity) {
      const auto geom = entity.As<GeomEntity>();
      return !geom || !geom.is_construction() || geom.body() != body_;
    });
    if (construction.empty()) return;
    Start("construction");
    WriteIds(construction);
    out_.EndRecord();
  }

  // Groups may hold younger groups, so all are made before any is filled.
  void WriteGroups() {
    const std::vector<Group> groups = GroupsOfBody(body_);
    for (const Group group : groups) (Start("group", group) << group.member_class()).EndRecord();
    for (const Group group : groups) {
      std::vector<Entity> members = group.members();
      // A member without an id could not be referred to, so it is dropped. All groups have ids by
      // now, so one that is a member of another stays.
      std::erase_if(members, [&](Entity member) { return !ids_.contains(member); });
      Start("members") << IdOf(group);
      WriteIds(members);
      out_.EndRecord();
    }
  }

  void WriteAttributes() {
    // Collected before anything is written, because Start appends to named_ and would disturb a
    // loop over it.
    std::vector<Attrib> attribs;
    for (const Entity owner : named_)
      std::ranges::copy(AttribsOf(owner), std::back_inserter(attribs));
    for (const Attrib attrib : Sorted(attribs)) {
      const Attdef definition = attrib.definition();
      // A definition is written just ahead of the first attribute that uses it, and again in each
      // body that needs it, since ids_ serves one body.
      if (!ids_.contains(definition)) {
        WriteAttdef(definition.form(), Start("attdef", definition));
        out_.EndRecord();
      }
      WriteAttribFields(attrib, Start("attribute", attrib)
                                    << IdOf(attrib.owner()) << IdOf(definition));
      out_.EndRecord();
    }
  }

  void WriteIdentifiers() {
    // Filtered in a copy first, so that the count written agrees with the pairs that follow.
    std::vector<Entity> held = named_;
    std::erase_if(held, [&](Entity entity) { return entity == body_ || entity.As<Attdef>(); });
    Start("identifiers").Count(held.size());
    for (const Entity entity : held) out_ << IdOf(entity) << entity.identifier();
    out_.EndRecord();
  }

  const Body body_;
  FieldWriter& out_;
  // Refers to the counter in Transmit, so ids run on from body to body; the reader refuses a
  // repeated one.
  int& last_id_;
  std::unordered_map<Entity, int> ids_;
  std::vector<Entity> named_;               // in the order in which they got their ids
  std::unordered_map<Entity, int> depths_;  // of the geometry written
};

}  // namespace

int DepthOf(ShapeEntity shape, const std::unordered_map<Entity, int>& depths) {
  int depth = 0;
  for (const ShapeEntity dependent : shape.dependents())
    depth = std::max(depth, depths.at(dependent));
  return depth + 1;
}

std::string Transmit(std::span<const Body> bodies, Encoding encoding) {
  FieldWriter out(encoding);
  int last_id = 0;
  for (const Body body : bodies) BodyWriter(body, out, last_id).Write();
  return out.Finish();
}

}  // namespace qk
