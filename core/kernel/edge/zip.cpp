// Closing the narrow place between two edges that share a vertex.
#include "core/algo/topology/face_split.h"
#include "core/frame/rollback.h"
#include "core/frame/version.h"
#include "core/kernel/edge.h"
#include "core/kernel/edge/shared.h"
#include "core/kernel/face.h"
#include "core/kernel/fin.h"
#include "core/kernel/vertex.h"
#include "qk/euler.h"

namespace qmr::ToQKApi::Edge {

namespace {

constexpr int kUnsuitable = QMR_ERROR_unsuitable_entity;

// One edge of the pair.
struct Side {
  int AskSameFace() { return HasSameFaceBothSides(edge, same_face); }
  int AskLaminar() { return HasTypeToken(edge, laminar); }
  int AskEnds() { return AskVertices(edge, ends.data()); }

  int AskItsFaces() {
    return laminar ? AskSingleFace(edge, faces[0]) : AskFacePair(edge, faces[0], faces[1]);
  }

  bool IsClosed() const { return ends[0] == ends[1] || Includes(ends, kNullTag); }
  bool Bounds(Tag face) const { return face != kNullTag && Includes(faces, face); }

  // Of two fins, it is the negative one unless the positive one may be taken and is in the face.
  int AskFinIn(Tag face, bool may_take_positive, Tag& fin) const {
    bool positive;
    if (laminar) return AskOnlyFin(edge, fin, positive);
    Tag positive_fin, positive_face;
    if (int code = AskFinsBySense(edge, positive_fin, fin)) return code;
    if (int code = Fin::AskFace(positive_fin, positive_face)) return code;
    if (may_take_positive && positive_face == face) fin = positive_fin;
    return QK_ERROR_none;
  }

  Tag edge;
  bool same_face = false;
  bool laminar = false;
  VertexPair ends{};
  std::array<Tag, 2> faces{};
};

class EdgePair {
 public:
  EdgePair(Tag edge_1, Tag edge_2, int version, int convexity)
      : first_{edge_1}, second_{edge_2}, version_(version), convexity_(convexity) {}

  // Looks at the edges, and refuses a pair that cannot be joined. Changes nothing. A pair is
  // refused as soon as what has been asked shows it unfit, before anything more is asked.
  int Examine(Tag given_face) {
    if (int code = AskBoth(&Side::AskSameFace)) return code;
    if (!SidesSuit()) return kUnsuitable;
    if (int code = AskBoth(&Side::AskLaminar)) return code;
    if (int code = AskBoth(&Side::AskEnds)) return code;
    if (!EndsSuit()) return kUnsuitable;
    if (int code = AskBoth(&Side::AskItsFaces)) return code;
    return ChooseFace(given_face) ? QK_ERROR_none : kUnsuitable;
  }

  int Join() const {
    if (IsToBeGlued()) {
      return GlueLaminarEdges(first_.edge, second_.edge, SameDirection(),
                              /*require_tolerant=*/From(32, 0, 7),
                              /*general_topology=*/false, /*delete_curve=*/From(33, 1, 4));
    }
    if (convexity_ == QK_convexity_concave) return kUnsuitable;
    if (!first_.laminar && !second_.laminar)
      return ShareBothEnds() || first_.IsClosed() ? Face::EulerUnslit(face_, first_.edge) : Zip();
    if (!ShareBothEnds()) return CutOffCorner();
    if (first_.laminar && second_.laminar) return DeleteFaceBetween();
    return Face::EulerUnslit(face_, first_.laminar ? second_.edge : first_.edge);
  }

 private:
  bool From(int major, int minor, int build = 0) const {
    return VersionAtLeast(version_, Release(major, minor, build));
  }

  bool IsToBeGlued() const {
    return first_.laminar && second_.laminar && convexity_ != QK_convexity_convex;
  }

  bool SameDirection() const {
    return first_.ends[0] == second_.ends[0] || first_.ends[1] == second_.ends[1];
  }

  bool ShareBothEnds() const { return std::ranges::is_permutation(first_.ends, second_.ends); }

  // The first edge, then the second; the first failure ends it.
  int AskBoth(int (Side::*ask)()) {
    if (int code = (first_.*ask)()) return code;
    return (second_.*ask)();
  }

  bool SidesSuit() const {
    if (first_.same_face && second_.same_face) return false;
    return !(first_.same_face || second_.same_face) || !From(30, 1, 2);
  }

  bool EndsSuit() const {
    // Two rings count as meeting: their null vertices are alike.
    if (!Includes(second_.ends, first_.ends[0]) && !Includes(second_.ends, first_.ends[1]))
      return false;
    return first_.IsClosed() == second_.IsClosed() && (!first_.IsClosed() || From(30, 0));
  }

  bool ChooseFace(Tag given) {
    if (given != kNullTag) {
      face_ = given;
      return first_.Bounds(given) && second_.Bounds(given);
    }
    const auto [a, b] = first_.faces;
    if (second_.Bounds(a) == second_.Bounds(b)) return IsToBeGlued() && From(34, 0, 4);
    face_ = second_.Bounds(a) ? a : b;
    return true;
  }

  int Zip() const {
    const Tag shared = first_.ends[Includes(second_.ends, first_.ends[0]) ? 0 : 1];
    int n_edges;
    if (int code = Vertex::CountEdges(shared, n_edges)) return code;
    if (n_edges <= 2) {
      // Either side of the edges could close, and the kernel takes that of the positive fin.
      Tag fin;
      bool positive;
      // Fins of the edge that cannot be asked are no fin on the face, as are none or two; only a
      // face that fails to answer once the fin is found passes the kernel's code on.
      if (int code = AskFinOnFace(first_.edge, face_, fin))
        return fin == kNullTag ? QK_ERROR_not_applicable : code;
      if (int code = Fin::IsPositive(fin, positive)) return code;
      if (int code = positive ? QK_ERROR_none : Reverse(first_.edge)) return code;
    }
    return EulerCloseZip(first_.edge, second_.edge);
  }

  int DeleteFaceBetween() const {
    if (int code =
            Face::DeleteFromSheet(face_, /*keep_together=*/true, /*allow_last_face=*/From(31, 0)))
      return code;
    if (From(31, 0) || !From(27, 1)) return QK_ERROR_none;
    return ForEachUntilError(std::array{first_.edge, second_.edge}, [](Tag edge) {
      bool alive;
      int n_faces;
      const bool left_as_wire =
          !IsEntityBool(edge, alive) && alive && !CountFaces(edge, n_faces) && n_faces == 0;
      return left_as_wire ? DeleteRaw(edge) : QK_ERROR_none;
    });
  }

  // Splits the corner between the edges off as a face of its own, and deletes that.
  int CutOffCorner() const {
    Tag fin_1, fin_2, before_1, before_2;
    if (int code = first_.AskFinIn(face_, From(27, 0), fin_1)) return code;
    if (int code = second_.AskFinIn(face_, /*may_take_positive=*/true, fin_2)) return code;
    if (int code = Fin::AskPreviousInLoop(fin_1, before_1)) return code;
    if (int code = Fin::AskPreviousInLoop(fin_2, before_2)) return code;
    const bool first_leads = before_2 == fin_1;
    if (first_leads == (before_1 == fin_2)) return kUnsuitable;
    Tag corner;
    if (!SplitFaceByEdge(first_leads ? before_1 : before_2, first_leads ? fin_2 : fin_1,
                         /*tolerance=*/0, corner, /*move_loops=*/false))
      return kUnsuitable;
    return Face::DeleteFromSheet(corner, /*keep_together=*/true, /*allow_last_face=*/false);
  }

  Side first_, second_;
  int version_;
  int convexity_;
  Tag face_ = kNullTag;  // Between the edges. Only edges that are glued may have none.
};

}  // namespace

int EulerCloseZip(Tag edge_1, Tag edge_2) {
  return CallOn(QK_EDGE_euler_close_zip, edge_1, edge_2);
}

int ZipOrUnslit(Tag edge_1, Tag edge_2, int version, Tag face, int convexity, bool with_rollback) {
  EdgePair pair(edge_1, edge_2, version, convexity);
  if (int code = pair.Examine(face)) return code;
  ScopedMark mark({.wanted = with_rollback});
  if (with_rollback && !mark.made()) return QK_ERROR_internal;
  const int code = pair.Join();
  mark.KeepIf(code == QK_ERROR_none);
  return code;
}

}  // namespace qmr::ToQKApi::Edge
