/*
 * Turns the records of a part file into bodies. ReadBodies passes each record to the BodyReader of
 * the body opened last, which finds the word in a table of methods or else takes it for a curve or
 * surface. The methods share a map from ids to entities, so a record can name only what an earlier
 * one has given. Faces, loops and fins gather in a pending set instead, and are made when a record
 * that may name them arrives or the body ends. Receive turns a Failure from any of this into a
 * refusal of the file.
 */
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "qdkernel/edit/nesting.h"
#include "qdkernel/io/attribute_records.h"
#include "qdkernel/io/geometry_records.h"
#include "qdkernel/io/part_file.h"
#include "qdkernel/store/group.h"
#include "qdkernel/topol/attachment.h"
#include "qk/errors.h"

namespace qk {
namespace {

// Leaves room for the identifiers of entities made later.
constexpr int kLargestIdentifier = std::numeric_limits<int>::max() / 2;
// How much longer than the period of its curve, as a share of that, an edge may be as written.
constexpr double kPeriodSlack = 1e-9;

// Faces, loops and fins are made in the order of their ids, so they wait until all have been read.
// Each is kept under its id.
struct PendingFaces {
  struct FaceData {
    SurfaceEntity surface;
    bool sense;
  };
  struct LoopData {
    // Kept because the loop is checked only when it is made. By then the reader has moved on, and
    // a refusal should still give the line of the loop's own record.
    int line;
    int face;
    Vertex isolated_vertex;
    std::vector<int> fins;
  };
  struct FinData {
    Edge edge;
    bool positive;
    CurveEntity curve;
    bool curve_sense;
  };

  // Ordered maps, so that iteration goes by rising id: fins read as 9, 7, 8 are made as 7, 8, 9.
  std::map<int, FaceData> faces;
  std::map<int, LoopData> loops;
  std::map<int, FinData> fins;
  // Ids of the face and the loop that the next loop or fin record belongs to. 0 means that none is
  // open, and cannot be a real id since ReadBodies admits only those above 0.
  int open_face = 0;
  int open_loop = 0;
};

class BodyReader {
 public:
  // Reads the fields of the body's own record.
  BodyReader(FieldReader& in, int id) : in_(in), first_line_(in.line()), body_(Body::Create()) {
    const std::string_view type = in.Word();
    in.Check(type == "solid" || type == "sheet", "unknown body type");
    solid_ = type == "solid";
    entities_[id] = body_;
  }

  // The id is stored before the dispatch because Define files the new entity under it. A word that
  // the table lacks goes to ReadShape, which refuses it if it is no shape either.
  void ReadRecord(std::string_view word, int id) {
    id_ = id;
    const auto kind = std::ranges::find(RecordKinds(), word, &RecordKind::word);
    if (kind == RecordKinds().end()) return ReadShape(word);
    if (kind->needs_faces) MakeFaces();
    (this->*kind->read)();
  }

  // Makes what is still pending, then settles the shells. Without a verbatim record NestShells
  // does that. With one, the boundary records must have given every face a shell on both sides and
  // every wire edge its shell, or the file is refused at the line of the body's record.
  Body Finish() {
    MakeFaces();
    if (!verbatim_) {
      NestShells(body_, solid_);
    } else if (!IsAllInShells()) {
      RefuseFile(first_line_, "topology outside any shell");
    }
    return body_;
  }

 private:
  struct RecordKind {
    std::string_view word;
    void (BodyReader::*read)();
    bool needs_faces = false;
  };
  static std::span<const RecordKind> RecordKinds();

  template <class T>
  T Lookup(int id) const {
    const auto found = entities_.find(id);
    in_.Check(found != entities_.end(), "unknown id");
    const T entity = found->second.template As<T>();
    in_.Check(static_cast<bool>(entity), "id of the wrong class");
    return entity;
  }

  template <class T>
  T Ref() {
    return Lookup<T>(in_.Int());
  }

  template <class T>
  T OptionalRef() {
    const int id = in_.Int();
    // Nothing is ever filed under 0, so it can stand for no entity here, while Ref refuses it as
    // unknown.
    return id == 0 ? T() : Lookup<T>(id);
  }

  template <class T>
  std::vector<T> Refs() {
    std::vector<T> entities;
    for (int left = in_.Count(); left > 0; --left) entities.push_back(Ref<T>());
    return entities;
  }

  // The record's own entity.
  template <class T>
  T Define(T entity) {
    entities_[id_] = entity;
    return entity;
  }

  // Reverses PrecisionField of the writer: a written 0 comes back as kExactPrecision. The
  // comparison is false for a NaN, so that is refused along with negative numbers.
  double Precision() {
    const double precision = in_.Real();
    in_.Check(precision >= 0, "negative precision");
    return precision == 0 ? kExactPrecision : precision;
  }

  // A curve for an edge or a fin to hold. The holder of stored bounds has one user.
  CurveEntity CurveToAttach() {
    const auto curve = OptionalRef<CurveEntity>();
    // The insertion is reached only for a holder of bounds, so plain curves may serve several
    // edges or fins.
    const bool shared_bounds = curve && curve.holds_bounds() && !used_bounds_.insert(curve).second;
    in_.Check(!shared_bounds, "bounds used twice");
    return curve;
  }

  // Has to come before any record that makes an entity, when the map holds the body alone. The
  // flag changes how edges and regions are read, so setting it halfway would mix two ways of
  // building one body.
  void ReadVerbatim() {
    in_.Check(entities_.size() == 1 && pending_.faces.empty(), "record out of place");
    verbatim_ = true;
    body_.set_flagged_general(in_.Flag());
    body_.set_keeps_nominal_curves(in_.Flag());
  }

  // ---- Geometry ----

  void ReadShape(std::string_view word) {
    // The callback finds only shapes already defined, so a shape can name neither itself nor a
    // later one.
    const GeometryPtr value =
        ReadGeometry(word, in_, [&] { return Ref<ShapeEntity>().geometry(); });
    in_.Check(value != nullptr, "unknown record");
    const ShapeEntity shape = Define(ShapeEntity::Create(value));
    shape.set_body(body_);
    // The depths of earlier shapes are in the map, so no recursion is needed: a shape made from
    // nothing has 1, one made from that has 2. Depth 16 is still accepted and 17 refused.
    const int depth = DepthOf(shape, depths_);
    in_.Check(depth <= kDeepestGeometry, "geometry nested too deep");
    depths_[shape] = depth;
  }

  void ReadBounds() {
    ReadShape("trimmed");
    Lookup<CurveEntity>(id_).set_holds_bounds(true);
  }

  void ReadClosure() {
    const auto shape = Ref<ShapeEntity>();
    // A braced list is evaluated from left to right, so the flags are read in the order of the
    // file. Arguments of a function call would not promise that.
    const GeometryPtr value = WithClosure(*shape.geometry(), Closure{in_.Flag(), in_.Flag()});
    in_.Check(value != nullptr, "id of the wrong class");
    // The value is replaced only while nothing uses the shape, so this record has to precede
    // whatever refers to it.
    in_.Check(!shape.in_use(), "record out of place");
    shape.SetValue(value);
  }

  void ReadPoint() { Define(PointEntity::Create(in_.Point())).set_body(body_); }

  void ReadConstruction() {
    for (const GeomEntity geom : Refs<GeomEntity>()) geom.set_construction(true);
  }

  // ---- Topology ----

  void ReadVertex() {
    const Vertex vertex = Define(Vertex::Create(body_));
    PlaceVertex(vertex, in_.Point());
    vertex.set_precision(Precision());
    // The point has no record of its own and goes under the negated id: vertex 12 has its point at
    // -12. Ids in records are positive, so the two cannot clash.
    entities_[-id_] = vertex.point();
  }

  void ReadBareVertex() { Define(Vertex::Create(body_)).set_precision(Precision()); }

  void ReadEdge() {
    const std::array ends{OptionalRef<Vertex>(), OptionalRef<Vertex>()};
    in_.Check(!ends[0] == !ends[1], "edge with one end");
    const Edge edge = Define(Edge::Create(body_, ends[0], ends[1]));
    edge.set_precision(Precision());
    const CurveEntity curve = CurveToAttach();
    const bool sense = in_.Sense();
    const Interval interval = in_.Range();
    // A verbatim body takes the curve as it stands. The interval has been read by then, to keep
    // the fields in step, but is used only when the bounds are worked out below.
    if (verbatim_ || !curve) return edge.set_curve(curve, sense);
    in_.Check(interval.low <= interval.high, "backward interval");
    // An edge goes once round a closed curve at most.
    const Curve& value = curve.value();
    // For a period of 1 the longest interval accepted is 1.000000001, which leaves room for
    // rounding in the written ends.
    in_.Check(!value.periodic() || interval.length() <= value.period() * (1 + kPeriodSlack),
              "interval of more than one period");
    AttachCurveOver(edge, curve, sense, interval);
  }

  void ReadNominal() {
    const auto edge = Ref<Edge>();
    const CurveEntity curve = CurveToAttach();
    edge.set_nominal(curve, in_.Sense());
  }

  // Which faces connect is found from their edges.
  void ReadShell() { pending_.open_face = pending_.open_loop = 0; }

  void ReadFace() {
    pending_.faces[id_] = {OptionalRef<SurfaceEntity>(), in_.Sense()};
    pending_.open_face = id_;
    pending_.open_loop = 0;
  }

  void ReadLoop() {
    in_.Check(pending_.open_face != 0, "loop outside a face");
    const auto isolated_vertex = OptionalRef<Vertex>();
    pending_.loops[id_] = {in_.line(), pending_.open_face, isolated_vertex};
    // A loop at an isolated vertex has no fins, so it is not left open and a fin record after it
    // is refused.
    pending_.open_loop = isolated_vertex ? 0 : id_;
  }

  void ReadFin() {
    in_.Check(pending_.open_loop != 0, "fin outside a loop");
    pending_.fins[id_] = {Ref<Edge>(), in_.Sense(), CurveToAttach(), in_.Sense()};
    pending_.loops[pending_.open_loop].fins.push_back(id_);
  }

  // The pending set is emptied first, so a later call, such as the one in Finish, makes nothing
  // twice. Faces precede loops because MakeLoop looks up its face, and fins precede loops because
  // it looks up those too.
  void MakeFaces() {
    const PendingFaces pending = std::exchange(pending_, {});
    for (const auto& [id, data] : pending.faces) {
      const Face face = Face::Create(body_);
      face.set_surface(data.surface);
      face.set_sense(data.sense);
      entities_[id] = face;
    }
    for (const auto& [id, data] : pending.fins) MakeFin(id, data);
    for (const auto& [id, data] : pending.loops) MakeLoop(id, data);
  }

  // An SP-curve is attached over its whole interval, and the curve that the fin then holds is
  // filed under the fin's negated id. That matches WriteFin, which names implied bounds the same
  // way. Any other curve, or none, is set as it is.
  void MakeFin(int id, const PendingFaces::FinData& data) {
    const Fin fin = Fin::Create(data.edge, data.positive);
    entities_[id] = fin;
    if (!data.curve || data.curve.kind() != QK_CLASS_spcurve) {
      return fin.set_curve(data.curve, data.curve_sense);
    }
    AttachCurve(fin, data.curve, data.curve_sense, data.curve.value().interval());
    entities_[-id] = fin.curve();
  }

  void MakeLoop(int id, const PendingFaces::LoopData& data) {
    const Loop loop = Loop::Create(Lookup<Face>(data.face));
    entities_[id] = loop;
    std::vector<Fin> fins;
    for (const int fin : data.fins) fins.push_back(Lookup<Fin>(fin));
    loop.set_isolated_vertex(data.isolated_vertex);
    loop.SetFins(fins);
    if (fins.empty() && !data.isolated_vertex) RefuseFile(data.line, "empty loop");
    if (std::ranges::any_of(fins, [](Fin fin) { return fin.end() != fin.next().start(); })) {
      RefuseFile(data.line, "loop does not close");
    }
  }

  void ReadRegion() {
    const bool solid = in_.Flag();
    in_.Check(verbatim_, "record out of place");
    // The exchange yields false just once, so the first region record describes the outside region
    // that the body already has. Of three records, the second and third create regions.
    const bool outside = !std::exchange(has_outside_, true);
    Define(outside ? body_.outside() : Region::Create(body_, solid)).set_solid(solid);
  }

  // set_shells takes both sides at once, so each pass hands back the side that it leaves alone. A
  // face in both lists ends with this shell on both sides. The order of the lists, front, back,
  // wire, is that of the roles in WriteRegions.
  void ReadBoundary() {
    const Shell shell = Define(Shell::Create(Ref<Region>()));
    if (const auto vertex = OptionalRef<Vertex>()) vertex.set_lone_shell(shell);
    for (const Face face : Refs<Face>()) face.set_shells(shell, face.back_shell());
    for (const Face face : Refs<Face>()) face.set_shells(face.front_shell(), shell);
    for (const Edge edge : Refs<Edge>()) edge.set_wire_shell(shell);
  }

  bool IsAllInShells() const {
    const auto face_is = [](Face face) { return face.front_shell() && face.back_shell(); };
    const auto edge_is = [](Edge edge) { return !edge.is_wire() || edge.wire_shell(); };
    return std::ranges::all_of(body_.faces(), face_is) &&
           std::ranges::all_of(body_.edges(), edge_is);
  }

  // ---- What the application has added ----

  void ReadGroup() { Define(Group::Create(body_, in_.Int())); }

  void ReadMembers() {
    const auto group = Ref<Group>();
    for (const Entity member : Refs<Entity>()) group.Add(member);
  }

  void ReadDefinition() { Define(ReadAttdef(in_)); }

  void ReadAttribute() {
    const auto owner = Ref<Entity>();
    ReadAttribFields(in_, Define(Attrib::Create(owner, Ref<Attdef>())));
  }

  void ReadIdentifiers() {
    for (int left = in_.Count(); left > 0; --left) {
      const auto entity = Ref<Entity>();
      const int identifier = in_.Int(-kLargestIdentifier, kLargestIdentifier);
      store.Set<&Record::identifier>(entity.tag(), identifier);
      store.ReserveIdentifier(identifier);
    }
  }

  FieldReader& in_;
  const int first_line_;
  const Body body_;
  bool solid_ = false;
  bool verbatim_ = false;  // the file gives regions and bounds, and none are worked out
  bool has_outside_ = false;
  int id_ = 0;  // of the record being read
  // Holds this body's entities alone. Negative ids name the points of vertices and the curves of
  // fins that have no record of their own.
  std::unordered_map<int, Entity> entities_;
  std::unordered_map<Entity, int> depths_;
  std::unordered_set<Entity> used_bounds_;
  PendingFaces pending_;
};

std::span<const BodyReader::RecordKind> BodyReader::RecordKinds() {
  // The mark true has the pending faces, loops and fins made before the method runs. A new kind
  // whose fields can name one of these needs it, or Lookup would not find the id.
  static constexpr RecordKind kKinds[] = {
      {"fin", &BodyReader::ReadFin},
      {"edge", &BodyReader::ReadEdge},
      {"vertex", &BodyReader::ReadVertex},
      {"loop", &BodyReader::ReadLoop},
      {"face", &BodyReader::ReadFace},
      {"shell", &BodyReader::ReadShell},
      {"verbatim", &BodyReader::ReadVerbatim},
      {"bounds", &BodyReader::ReadBounds},
      {"closure", &BodyReader::ReadClosure},
      {"point", &BodyReader::ReadPoint},
      {"bare_vertex", &BodyReader::ReadBareVertex},
      {"nominal", &BodyReader::ReadNominal},
      {"region", &BodyReader::ReadRegion},
      {"group", &BodyReader::ReadGroup},
      {"attdef", &BodyReader::ReadDefinition},
      {"boundary", &BodyReader::ReadBoundary, true},
      {"construction", &BodyReader::ReadConstruction, true},
      {"members", &BodyReader::ReadMembers, true},
      {"attribute", &BodyReader::ReadAttribute, true},
      {"identifiers", &BodyReader::ReadIdentifiers, true},
  };
  return kKinds;
}

std::vector<Body> ReadBodies(FieldReader& in) {
  std::vector<Body> bodies;
  std::unordered_set<int> ids;
  std::optional<BodyReader> body;
  for (std::string_view word = in.NextRecord(); !word.empty(); word = in.NextRecord()) {
    PollAbort();
    const int id = in.Int();
    // The set covers the whole file, so an id may not recur even in another body.
    in.Check(id > 0 && ids.insert(id).second, "bad or repeated id");
    if (word == "body") {
      if (body) bodies.push_back(body->Finish());
      // Replaces the former reader and its map, so Finish must have run before this, and no record
      // can name an entity of an earlier body.
      body.emplace(in, id);
    } else {
      in.Check(body.has_value(), "record outside a body");
      body->ReadRecord(word, id);
    }
  }
  if (body) bodies.push_back(body->Finish());
  return bodies;
}

}  // namespace

std::vector<Body> Receive(std::string_view bytes) {
  FieldReader in(bytes);
  try {
    return ReadBodies(in);
  } catch (const Failure& failure) {
    // A refusal that already has its own line passes unchanged. Other failures, such as those from
    // building an entity, are reported at the line reached.
    if (failure.code == QK_ERROR_bad_file) throw;
    RefuseFile(in.line(), "record cannot be built");
  }
}

}  // namespace qk
