#include "qdkernel/check/self_contact.h"

#include <set>
#include <span>

#include "qdkernel/check/edge_contact.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/range.h"
#include "qdkernel/store/derived.h"

namespace qk {
namespace {

// The fins of a sound face meet their neighbours and a few others: on the real parts no face has
// more than 2.5 meeting pairs a fin. Where the edges' precisions come near the size of the face,
// every fin meets every other, and each check would try the square of their number, again after
// every change that a repair makes. So a face's search tries this many pairs a fin, and a few
// more for small faces, whose fins may all meet without harm; past that it names the face as not
// checked in full.
constexpr int kMeetingPairsPerElement = 8;
constexpr int kMeetingPairsOfAnyFace = 64;

// A fin, or an isolated vertex.
struct RimElement {
  Topol topol;
  std::optional<Strand> strand;

  explicit RimElement(Topol element) : topol(element) {
    if (const Fin fin = topol.As<Fin>()) strand.emplace(fin);
  }

  // The edge or the vertex.
  Topol carrier() const { return strand ? strand->edge() : topol; }
  double precision() const {
    return strand ? strand->edge().precision() : topol.As<Vertex>().precision();
  }
  // What a fault names.
  Topol culprit() const { return strand ? topol : topol.As<Vertex>().isolated_loops().front(); }
};

std::optional<Vec3> FindContact(const RimElement& a, const RimElement& b) {
  if (a.strand && b.strand) return FindContact(*a.strand, *b.strand);
  if (a.strand) return FindContact(b, a);
  const Vec3 position = a.topol.As<Vertex>().position();
  if (!NearestOn(b.topol, position, a.precision() + b.precision())) return std::nullopt;
  return position;
}

// Calls `found` with each pair of edges, or of an edge and a vertex, that touch, until it returns
// false; a face whose search would pass its budget gives the fault that says so first.
template <class Found>
void ForEachSelfContact(Face face, const Found& found) {
  const auto rim = RimOf(face);
  const std::vector<RimElement> elements(rim->topols().begin(), rim->topols().end());
  const auto pairs = rim->MeetingPairs(kLinearResolution);
  const size_t budget = kMeetingPairsOfAnyFace + kMeetingPairsPerElement * elements.size();
  if (pairs.size() > budget && !found(Fault{QK_check_failed, face})) return;
  std::set<std::pair<Topol, Topol>> reported;
  for (const auto [i, j] : std::span(pairs).first(std::min(pairs.size(), budget))) {
    const RimElement &a = elements[i], &b = elements[j];
    if (a.carrier() == b.carrier()) continue;
    const std::optional<Vec3> contact = FindContact(a, b);
    if (contact && reported.insert(std::minmax({a.carrier(), b.carrier()})).second &&
        !found(Fault{QK_check_fins_touch, a.culprit(), b.culprit(), *contact})) {
      return;
    }
  }
}

}  // namespace

Faults FindSelfContacts(Face face) {
  struct Contacts : Faults {};
  return *Derived<Contacts>(face, [&] {
    Contacts faults;
    ForEachSelfContact(face, [&](const Fault& fault) {
      faults.push_back(fault);
      return true;
    });
    return faults;
  });
}

bool HasSelfContacts(Face face) {
  bool any = false;
  ForEachSelfContact(face, [&](const Fault&) { return !(any = true); });
  return any;
}

}  // namespace qk
