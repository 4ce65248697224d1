#include "qdkernel/check/self_contact.h"

#include <set>

#include "qdkernel/check/edge_contact.h"
#include "qdkernel/query/boxes.h"
#include "qdkernel/query/range.h"
#include "qdkernel/store/derived.h"

namespace qk {
namespace {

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

}  // namespace

Faults FindSelfContacts(Face face) {
  struct Contacts : Faults {};
  return *Derived<Contacts>(face, [&] {
    const auto rim = RimOf(face);
    const std::vector<RimElement> elements(rim->topols().begin(), rim->topols().end());
    Contacts faults;
    std::set<std::pair<Topol, Topol>> reported;
    for (const auto [i, j] : rim->MeetingPairs(kLinearResolution)) {
      const RimElement &a = elements[i], &b = elements[j];
      if (a.carrier() == b.carrier()) continue;
      const std::optional<Vec3> contact = FindContact(a, b);
      if (contact && reported.insert(std::minmax({a.carrier(), b.carrier()})).second) {
        faults.push_back({QK_check_fins_touch, a.culprit(), b.culprit(), *contact});
      }
    }
    return faults;
  });
}

}  // namespace qk
