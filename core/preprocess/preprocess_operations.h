// The stages of output preprocessing that work on the whole body. Each works on the faces or edges
// of the body in the kernel's order, passes over an entity that it cannot ask about, and leaves
// the body as it was where it cannot do its work.
#pragma once

#include <set>
#include <vector>

#include "core/math/tag.h"
#include "qmr.h"

namespace qmr {

class QIM_PreProcessOperations {
 public:
  // `options` stays the caller's, and must outlive this object.
  QIM_PreProcessOperations(Tag body, QMR_BODY_output_preprocess_o_t* options, int version)
      : body_(body), options_(options), version_(version) {}
  virtual ~QIM_PreProcessOperations() = default;

  // Turns the faces and wireframe edges into facets, when the options ask for it. False only when
  // the kernel could not; the body is then as it was.
  bool MakeFacets();

  // Runs the body simplification of the options nested, when they give one. A failed
  // simplification leaves the body as it was.
  bool SimplifyNested();

  // Degree bounds, weight bounds, fully explicit B-surfaces and clamped knots, in that order, each
  // as the representation constraints ask.
  bool ApplyRepresentationConstraints();
  bool ApplyDegreeBounds();
  bool ApplyWeightBounds();
  bool MakeBSurfsFullyExplicit();
  bool ClampKnots();

  // Splits periodic faces, splits ring edges, removes small edges, splits edges at singular points
  // and gives loop-less faces a trim loop, each as the options ask.
  bool SplitAndClean(int ring_method, int face_method, int seam_conceal);

  // Puts vertices on edges whose curve is periodic, so that no edge crosses its curve's seam or, by
  // `method`, its half period. False only when the body's edges cannot be asked.
  bool SplitRingEdges(int method);
  // Collapses edges shorter than `min_length`, removing a small two-edge face beside one first.
  bool RemoveSmallEdges();
  // Puts vertices on face edges where they pass the singular points of the face's surface.
  bool SplitSingularEdges();

  // Makes each edge tolerant at `tolerance` (the options' when not positive), so that its fins get
  // SP-curves, removing small faces and collapsing edges in the way. `edges` null means all edges
  // of the body. The edges that were tolerant already or whose precision could not be set are added
  // to `failed`. False only when the body's edges cannot be asked.
  bool EnsurePspaceCurves(std::set<Tag>& failed, const std::set<Tag>* edges, double tolerance);

  // Closes the parameter-space gaps of the loops of every face as the 2-D loop constraints ask.
  // `faces` is left empty.
  bool ApplyLoopConstraints2d(std::vector<Tag>& faces);
  // Closes the gaps of every loop of the body; `failed_loops` gets those that stay open. True when
  // all were closed.
  bool CloseLoopGaps(std::vector<Tag>& failed_loops);
  // Imprints a point on every face without loops. False only when the faces cannot be asked.
  bool ForceTrimLoops();

  // Whether a periodic curve's edge interval [t0, t1] covers the period [low, high] or runs across
  // its seam at `low`.
  static bool ParamIntervalCrossesSeam(double low, double high, double t0, double t1);
  // Removes `edge` by merging its vertices into `vertex` (its first when null) when its ends and
  // its length are both below kTinySplitEdge. Returns whether it did.
  static bool MergeTinySplitEdge(Tag edge, Tag vertex);
  static constexpr double kTinySplitEdge = 2e-8;

 private:
  // The faces that may be split: all but those whose classification rules splitting out.
  std::vector<Tag> SplitEligibleFaces() const;

  Tag body_;
  QMR_BODY_output_preprocess_o_t* options_;
  int version_;
};

}  // namespace qmr
