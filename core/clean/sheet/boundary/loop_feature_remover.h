// Short edges and spikes along one loop of a sheet face, removed by moving vertices.
#pragma once

#include <memory>
#include <vector>

#include "core/math/tag.h"
#include "core/math/vector.h"

namespace qmr {

// One fin of the loop: its edge's length, what kind of feature it is part of, and its vertices in
// its own direction.
class QIM_FinFeatureRemover {
 public:
  // The kind bits.
  static constexpr int kUnusable = 1;  // Dead, faulty, or not measurable.
  static constexpr int kNoCurve = 2;
  static constexpr int kLong = 4;
  static constexpr int kShort = 8;
  static constexpr int kIsolated = 16;  // A short fin between two long ones.
  static constexpr int kPairFirst = 32;
  static constexpr int kPairSecond = 64;
  static constexpr int kPairReturns = 256;  // The pair runs out and back between two vertices.
  static constexpr int kPairOpen = 512;

  explicit QIM_FinFeatureRemover(Tag fin);
  virtual ~QIM_FinFeatureRemover() = default;

  // Short below the least length, long from it. A second classification starts afresh.
  bool Classify(double min_length);
  bool AskLength(double& length) const;
  // False when the edge has neither vertex.
  bool AskOrientedVertices(Tag& start, Tag& end);
  bool AskVertexPoints(Tag& start, Tag& end);

  Tag fin() const { return fin_; }
  Tag edge() const { return edge_; }
  int kind() const { return kind_; }
  bool Has(int bits) const { return (kind_ & bits) == bits; }
  void Mark(int bits) { kind_ |= bits; }

 private:
  Tag fin_;
  int kind_ = 0;
  Tag edge_ = kNullTag;
  double length_ = -1.0;
  Tag start_ = kNullTag, end_ = kNullTag;
  Tag start_point_ = kNullTag, end_point_ = kNullTag;
};

// The fins of one loop, in the kernel's order; removals take fins out as they go.
class QIM_LoopFeatureRemover {
 public:
  explicit QIM_LoopFeatureRemover(Tag loop);
  virtual ~QIM_LoopFeatureRemover() = default;

  // Merges away short edges whose removal the neighbouring geometry tolerates within the repair
  // tolerance. False for a loop of fewer than two edges at least `min_length` long.
  bool RemoveShortEdges(double min_length, double repair_tolerance);
  // Collapses the spikes of the loop narrower than the tolerance.
  bool RemoveSpikes(double spike_tolerance);

  int size() const { return static_cast<int>(fins_.size()); }
  QIM_FinFeatureRemover& at(int i) const { return *fins_[i]; }

 private:
  void MarkShortPairs();
  void RemoveShortEdgesMarked(double min_length, double repair_tolerance);
  void RemoveIsolatedShortEdge(QIM_FinFeatureRemover& fin, double repair_tolerance);
  bool RemoveShortPair(QIM_FinFeatureRemover& a, QIM_FinFeatureRemover& b, double repair_tolerance);
  void Unlink(const QIM_FinFeatureRemover* fin);

  // The spike steps. A removal takes the fins it removes out of the list, which frees them.
  int RemoveSpikePair(QIM_FinFeatureRemover* a, QIM_FinFeatureRemover* b, double spike_tolerance,
                      Tag& new_fin);
  int RemoveSpike(QIM_FinFeatureRemover* a, QIM_FinFeatureRemover* b, double spike_tolerance);
  int IndexOf(const QIM_FinFeatureRemover* fin) const;

  std::vector<std::unique_ptr<QIM_FinFeatureRemover>> fins_;
  std::vector<const QIM_FinFeatureRemover*> consumed_;
  double longest_ = 0, second_longest_ = 0;
};

// Whether the short edge of a spike that could not be split can be collapsed onto `keep`, and the
// tolerance that `keep` then needs. 0, or the reason it cannot.
int CheckShortEdgeCollapse(Tag keep, Tag tip, Tag short_edge, Tag long_edge, double& tolerance);

// Codes of the spike removal besides the kernel's.
inline constexpr int kCollapseNotTwoEdges = 90010;
inline constexpr int kCollapseNoCurve = 90011;
inline constexpr int kCollapseOffCurve = 90012;
inline constexpr int kCollapseRefused = 90013;

// How far the vertex's edges, fins' curves and faces lie from the point, at least their
// precisions.
double VertexMoveDeviation(Tag vertex, const Vector3& point);

// Whether the edges round the outer vertices of a pair, but one at each (the first edge at the
// pair's start, the second at its end), are all long enough for a vertex of tolerance t.
bool CheckNeighbourEdges(double t, QIM_FinFeatureRemover& a, QIM_FinFeatureRemover& b);

// Puts the vertex on the point with the tolerance, keeping its point's attributes, and repairs it.
// A point that the kernel refuses is deleted, and the vertex keeps its own. The precision is set
// only when `set_precision`; the code is that of setting it, and `repaired`, when given, says
// whether the repair of the vertex's geometry that follows succeeded.
int RelocateVertex(Tag vertex, Tag point, double tolerance, bool set_precision,
                   bool* repaired = nullptr);

}  // namespace qmr
