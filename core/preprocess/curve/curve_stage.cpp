/*
 * Walks the edges of a body, gathers each distinct curve in scope into one work item, and passes
 * the items through trimming, conversion, splitting and retries. The analysis comes first because
 * it empties both the item list and the list of changed edges. Every pass hands a served item to
 * the same step, which collects its changed edges and drops the item once it has no users, so a
 * later pass sees only what earlier ones left over. The edges collected on the way, and then their
 * vertices, are repaired at the end. Nominal curves are rebuilt separately during the analysis,
 * and failures there are recorded against the edge instead of stopping the run.
 */
#include "core/preprocess/curve/curve_stage.h"

#include <algorithm>
#include <set>

#include "core/algo/convert/spline_conversion.h"
#include "core/algo/replace/edge_curve.h"
#include "core/algo/vertex/vertex_repair.h"
#include "core/frame/protected_frame.h"
#include "core/frame/version.h"
#include "core/kernel/body.h"
#include "core/kernel/conventions.h"
#include "core/kernel/curve.h"
#include "core/kernel/edge.h"
#include "core/kernel/fin.h"
#include "core/kernel/forms.h"
#include "core/kernel/general.h"
#include "core/kernel/surf.h"
#include "core/preprocess/conversion_limits.h"
#include "core/preprocess/failure_registry.h"
#include "qk/attachment.h"

namespace qmr {

namespace {

namespace Curve = ToQKApi::Curve;
namespace Edge = ToQKApi::Edge;
namespace Fin = ToQKApi::Fin;

// Before this release curves were converted one at a time.
constexpr int kBatchConversion = Release(31, 1);
// Edges are repaired at least this closely.
constexpr double kLeastRepairTolerance = kExactReplacement;
// The curve fed to the batch conversion that the item tolerance must come under.
constexpr double kBatchToleranceStart = 1000.0;
constexpr double kToleranceSlack = kLinearResolution;

// RebuildNominalCurve replaces nominal curves of these two classes with a B-curve; one of any
// other class is kept.
bool IsNominalClass(int curve_class) {
  return curve_class == QK_CLASS_icurve || curve_class == QK_CLASS_spcurve;
}

// The fin records that ChooseFinCurve sorts.
struct FinChoice {
  // Null when the fin has no curve or the inquiry failed; the record is sorted all the same.
  Tag curve = kNullTag;
  Tag surf = kNullTag;
  Tag fin = kNullTag;
};

// A null tag and a failed inquiry both give QK_CLASS_null, so callers can compare classes without
// handling codes.
int ClassOf(Tag entity) {
  QK_CLASS_t entity_class = QK_CLASS_null;
  return entity != kNullTag && ToQKApi::AskClass(entity, entity_class) == 0 ? entity_class
                                                                            : QK_CLASS_null;
}

// -1 when the first class ranks lower, 1 when the second does, 0 when neither.
int CompareRanks(int first, int second) {
  // Both orders are asked because one "not lower" cannot tell an equal class from a higher one. A
  // failed inquiry counts as "not lower", so two failures give 0.
  bool lower = false;
  if (ToQKApi::Surf::CompareClassRank(first, second, lower) == 0 && lower) return -1;
  lower = false;
  if (ToQKApi::Surf::CompareClassRank(second, first, lower) == 0 && lower) return 1;
  return 0;
}

// A fin on a blend surface counts as not isoparametric without being asked. The code of the
// inquiry is not looked at.
bool IsIsoparametric(const FinChoice& choice) {
  if (ClassOf(choice.surf) == QK_CLASS_blendsf) return false;
  bool iso = false;
  Fin::IsCurveIsoparam(choice.fin, iso);
  return iso;
}

// Strict ordering for the sort in ChooseFinCurve: the first criterion that tells the fins apart
// decides, and equal fins give false both ways. Only the edge of `a` is examined, so the fins
// sorted together must belong to one edge.
bool FinComesFirst(const FinChoice& a, const FinChoice& b) {
  Tag edge = kNullTag;
  if (Fin::AskEdge(a.fin, edge) == 0 && Edge::CategoriseGeom(edge) == kCategoryMixed) {
    // Only a difference decides: two SP-curves keep their order.
    return ClassOf(a.curve) == QK_CLASS_spcurve && ClassOf(b.curve) != QK_CLASS_spcurve;
  }
  const bool a_iso = IsIsoparametric(a), b_iso = IsIsoparametric(b);
  if (a_iso != b_iso) return a_iso;
  const int a_class = ClassOf(a.surf), b_class = ClassOf(b.surf);
  // The surface class matters only once both fins are alike in being isoparametric or not.
  if (const int rank = CompareRanks(a_class, b_class)) return rank < 0;
  // Two offsets tie on class, so the surfaces beneath them are compared instead. This result is
  // final: when those tie as well, the sense of the fins is not consulted.
  if (a_class == QK_CLASS_offset && b_class == QK_CLASS_offset) {
    Tag a_under = kNullTag, b_under = kNullTag;
    double distance = 0;
    ToQKApi::AskOffset(a.surf, a_under, distance);
    ToQKApi::AskOffset(b.surf, b_under, distance);
    return CompareRanks(ClassOf(a_under), ClassOf(b_under)) < 0;
  }
  bool a_positive = false, b_positive = false;
  Fin::IsPositive(a.fin, a_positive);
  Fin::IsPositive(b.fin, b_positive);
  // Two positive fins, or two that are not, compare equal and keep their order.
  return a_positive && !b_positive;
}

}  // namespace

// The option structures are kept by pointer, so they must outlive this object. With the fallback
// in use at 1e-4, both tolerances become 1e-4. Without it fallback_tolerance_ is 0, which turns
// off the retries in SplitPass, and tolerance_ is the parameter-space curve tolerance.
QIM_PreProcessCurves::QIM_PreProcessCurves(Tag body, const QMR_BODY_output_preprocess_o_t& options)
    : body_(body),
      fallback_tolerance_(IsTrue(options.use_fallback_tolerance) ? options.fallback_tolerance
                                                                 : 0.0),
      pspace_loops_off_(!IsTrue(options.ensure_pspace_loops)),
      spline_conversion_(options.spline_conversion),
      ensure_continuity_(options.ensure_continuity),
      constraints_(options.representation_constraints),
      ensure_3d_curve_(options.ensure_3d_curve != QMR_EDGE_ensure_3d_curve_no),
      tolerance_(IsTrue(options.use_fallback_tolerance) ? options.fallback_tolerance
                                                        : options.pspace_curve_tolerance) {}

QIM_PreProcessCurves::~QIM_PreProcessCurves() {
  // Destroying an item can delete a replacement it still owns, so the items are released here,
  // inside DropExceptions, and not left to the member destruction that follows the body.
  DropExceptions([&] {
    ClearItems();
    spare_.reset();
  });
}

void QIM_PreProcessCurves::ClearItems() { items_.clear(); }

// A continuity option counts as work only at level C2; trimming or splitting asked for at another
// level does not start the passes by itself.
bool QIM_PreProcessCurves::HasWork() const {
  const auto* options = spline_conversion_;
  return (options && (IsTrue(options->foreign_curves_to_bcurves) ||
                      IsTrue(options->intersection_curves_to_bcurves) ||
                      IsTrue(options->curves_to_bcurves))) ||
         (ensure_continuity_ && ensure_continuity_->level == QMR_GEOM_continuity_c2) ||
         ensure_3d_curve_;
}

int QIM_PreProcessCurves::Run() {
  if (!HasWork()) {
    RepairChangedEdges();
    return 0;
  }
  int answer = Analyse();
  if (answer != 0) return answer;
  // Any pass may serve the last item, hence the test for an empty list before each one.
  if (!items_.empty() && (answer = TrimPass()) != 0) return answer;
  if (!items_.empty()) {
    answer = VersionAtLeast(BehaviourVersion(), kBatchConversion) ? ConvertAll() : ConvertEach();
    if (answer != 0) return answer;
  }
  if (!items_.empty() && (answer = SplitPass()) != 0) return answer;
  RepairChangedEdges();
  return answer;
}

// An item that turns out to have nothing to do stays in spare_ and is reset for the next curve. An
// accepted one is moved into the list, which leaves spare_ null. If A is rejected and B accepted,
// both use the same object and C gets a new one.
void QIM_PreProcessCurves::Offer(Tag curve, Tag edge,
                                 const QMR_GEOM_convert_to_bspline_o_t* spline_conversion,
                                 const QMR_GEOM_ensure_continuity_o_t* ensure_continuity) {
  if (spare_) {
    spare_->Reset(curve, edge, spline_conversion, ensure_continuity, constraints_);
  } else {
    spare_ = std::make_unique<QIM_CurveConversion>(curve, edge, spline_conversion,
                                                   ensure_continuity, constraints_);
  }
  // A curve whose analysis fails is passed over without a code, so one bad curve does not stop the
  // rest.
  if (spare_->Analyse() == 0 && spare_->HasUsers()) items_.push_back(std::move(spare_));
}

int QIM_PreProcessCurves::Analyse() {
  // An item gathers all users of its curve itself, so a curve shared by several edges must be
  // offered only once.
  std::set<Tag> visited;
  int state = QK_nominal_curves_off;
  if (QK_BODY_ask_curve_nmnl_state(body_, &state) != QK_ERROR_none) state = QK_nominal_curves_off;
  const bool cont_nominal = ensure_continuity_ && IsTrue(ensure_continuity_->nominal_geom);
  const bool spline_nominal = spline_conversion_ && IsTrue(spline_conversion_->nominal_geom);
  const bool nominal_on = state == QK_nominal_curves_on;
  // Curves held by edges are taken when parameter-space loops are not asked for. Otherwise the
  // option must cover nominal geometry and the body must have nominal curves on. The same rule
  // holds for use_spline.
  const bool use_cont = ensure_continuity_ && (pspace_loops_off_ || (cont_nominal && nominal_on));
  const bool use_spline =
      spline_conversion_ && (pspace_loops_off_ || (spline_nominal && nominal_on));
  ClearItems();
  changed_edges_.clear();

  std::vector<Tag> edges;
  if (const int code = ToQKApi::Body::AskEdges(body_, edges)) return code;
  if (use_spline || use_cont) {
    for (Tag edge : edges) {
      Tag curve = kNullTag;
      if (Edge::AskCurve(edge, curve) != 0 || curve == kNullTag || !visited.insert(curve).second)
        continue;
      Offer(curve, edge, use_spline ? spline_conversion_ : nullptr,
            use_cont ? ensure_continuity_ : nullptr);
    }
  }
  for (Tag edge : edges) {
    // Must come before the inquiries below: it can set a precision on the edge and attach a new
    // nominal curve, and both the edge curve and the nominal curve are read afterwards.
    if (ensure_3d_curve_) RebuildNominalCurve(edge);
    Tag curve = kNullTag;
    // Only edges without a curve of their own go on to their fins and nominal curve.
    if (Edge::AskCurve(edge, curve) != 0 || curve != kNullTag) continue;
    std::vector<Tag> fins;
    Edge::AskFins(edge, fins);
    for (Tag fin : fins) {
      Tag fin_curve = kNullTag;
      if (Fin::AskCurve(fin, fin_curve) != 0 || fin_curve == kNullTag ||
          !visited.insert(fin_curve).second)
        continue;
      // Fin curves stay SP-curves; only their continuity is mended.
      Offer(fin_curve, edge, nullptr, ensure_continuity_);
    }
    // Here the options alone decide; neither the body's nominal state nor the parameter-space
    // loops matter.
    if (!cont_nominal && !spline_nominal) continue;
    Tag nominal = kNullTag;
    if (Edge::AskNmnlCurve(edge, nominal) != 0 || nominal == kNullTag ||
        !visited.insert(nominal).second)
      continue;
    Offer(nominal, edge, spline_nominal ? spline_conversion_ : nullptr,
          cont_nominal ? ensure_continuity_ : nullptr);
  }
  spare_.reset();
  return 0;
}

// Ends with a B-curve attached as the nominal curve, with a suitable nominal curve left alone, or
// with a failure recorded for the edge. A missing nominal curve is built from the fins; an
// intersection curve or SP-curve is converted.
void QIM_PreProcessCurves::RebuildNominalCurve(Tag edge) {
  const auto ask_nominal = [edge](Tag& curve, int& curve_class, Interval& interval) {
    QK_CURVE_t nominal = kNullTag;
    QK_CLASS_t nominal_class = QK_CLASS_null;
    QK_INTERVAL_t range{0, 0};
    const int code = QK_EDGE_ask_geometry_nmnl(edge, QK_LOGICAL_true, &nominal, &nominal_class,
                                               nullptr, &range, nullptr);
    curve = code == QK_ERROR_none ? nominal : kNullTag;
    curve_class = nominal_class;
    interval = range;
    return code;
  };
  Tag nominal = kNullTag;
  int nominal_class = QK_CLASS_null;
  Interval interval;
  const int code = ask_nominal(nominal, nominal_class, interval);

  Tag bcurve = kNullTag;
  bool convert = false;
  if (nominal == kNullTag) {
    CurveFromFins(edge, bcurve);
  } else if (!IsNominalClass(nominal_class)) {
    if (code == 0) return;
  } else {
    Tag curve = kNullTag;
    // If the precision cannot be set, or the nominal curve is then not of a convertible class,
    // `convert` stays false and the edge ends as a recorded failure.
    if (Edge::AskCurve(edge, curve) == 0 && curve != kNullTag) {
      // An exact edge gets the precision first, which makes its own curve its nominal curve.
      if (Edge::SetPrecision(edge, tolerance_, false) == 0 &&
          ask_nominal(nominal, nominal_class, interval) == 0 && nominal != kNullTag &&
          IsNominalClass(nominal_class))
        convert = true;
    } else {
      convert = true;
    }
  }
  if (convert) {
    const bool strict = ensure_continuity_ && ensure_continuity_->level == QMR_GEOM_continuity_c2 &&
                        IsTrue(ensure_continuity_->nominal_geom);
    // The C2 attempt uses the fallback tolerance. When it fails, or C2 is not asked for, the plain
    // conversion below runs with tolerance_.
    if (strict && (Curve::MakeBCurve2(nominal, interval, fallback_tolerance_, bcurve) != 0 ||
                   bcurve == kNullTag))
      bcurve = kNullTag;
    if (bcurve == kNullTag && Curve::MakeBCurve(nominal, interval, tolerance_, bcurve) != 0)
      bcurve = kNullTag;
  }
  if (bcurve != kNullTag) {
    const Tag edges[] = {edge};
    const Tag curves[] = {bcurve};
    if (AttachEdgeNominalCurves(edges, curves) == 0) return;
    // The curve was not attached to the edge, so it is deleted here and not left behind without a
    // user.
    ToQKApi::DeleteEntity(bcurve);
  }
  RecordPreprocessFailure(edge, PreprocessFailure::kNominalCurve);
}

// Success can still leave `bcurve` null, for an edge without fins or a failed conversion, so the
// caller has to test the tag and not the code.
int QIM_PreProcessCurves::CurveFromFins(Tag edge, Tag& bcurve) {
  bcurve = kNullTag;
  std::vector<Tag> fins;
  int code = Edge::AskFins(edge, fins);
  if (code != 0 || fins.empty()) return code;
  Tag curve = kNullTag;
  if (fins.size() == 1) {
    code = Fin::AskCurve(fins.front(), curve);
    if (code != 0) return code;
  } else {
    code = ChooseFinCurve(fins, curve);
  }
  if (curve != kNullTag) MakeBCurveFromFinCurve(curve, bcurve);
  return code;
}

int QIM_PreProcessCurves::ChooseFinCurve(const std::vector<Tag>& fins, Tag& curve) {
  std::vector<FinChoice> choices;
  for (Tag fin : fins) {
    FinChoice choice{kNullTag, kNullTag, fin};
    if (Fin::AskCurve(fin, choice.curve) != 0) choice.curve = kNullTag;
    if (Fin::AskSurf(fin, choice.surf) != 0) choice.surf = kNullTag;
    choices.push_back(choice);
  }
  // The stable sort keeps fins that tie in the order the edge gave them. Of three fins on an edge
  // that is not mixed, where only the second and third are isoparametric and they tie otherwise,
  // the second supplies the curve.
  std::stable_sort(choices.begin(), choices.end(), FinComesFirst);
  curve = choices.empty() ? kNullTag : choices.front().curve;
  return 0;
}

void QIM_PreProcessCurves::MakeBCurveFromFinCurve(Tag curve, Tag& bcurve,
                                                  const std::optional<Interval>& given) {
  bcurve = kNullTag;
  Interval interval;
  if (given) {
    interval = *given;
  } else {
    Tag fin = kNullTag;
    // Without a given interval, the range comes from a fin that uses the curve; if none can be
    // found, `bcurve` stays null.
    if (Curve::AskFin(curve, fin) != 0 || Fin::FindInterval(fin, interval) != 0) return;
  }
  if (ensure_continuity_ && ensure_continuity_->level == QMR_GEOM_continuity_c2 &&
      IsTrue(ensure_continuity_->nominal_geom) &&
      Curve::MakeBCurve2(curve, interval, fallback_tolerance_, bcurve) == 0 && bcurve != kNullTag)
    return;
  // Clears whatever the C2 attempt may have set before the plain conversion is tried.
  bcurve = kNullTag;
  if (Curve::MakeBCurve(curve, interval, tolerance_, bcurve) != 0) bcurve = kNullTag;
}

int QIM_PreProcessCurves::RepairChangedEdges() {
  if (changed_edges_.empty()) return 0;
  // The loosest of the three applies, and an absent option counts as 0. With neither option the
  // constant alone is used.
  const double tolerance =
      std::max({spline_conversion_ ? spline_conversion_->tolerance : 0.0,
                ensure_continuity_ ? ensure_continuity_->tolerance : 0.0, kLeastRepairTolerance});
  if (const int code = Edge::ProtectedRepair(changed_edges_, false, true, tolerance)) return code;
  // Neighbouring edges share vertices; the set has each one repaired once.
  std::set<Tag> vertices;
  int code = 0;
  for (Tag edge : changed_edges_) {
    Tag start = kNullTag, end = kNullTag;
    code = Edge::AskVertexPair(edge, start, end);
    if (code != 0) continue;
    // A ring has no vertex to repair; a null end would only be counted as a vertex not repaired.
    if (start != kNullTag) vertices.insert(start);
    if (end != kNullTag) vertices.insert(end);
  }
  if (code != 0) return code;
  int answer = 0;
  for (Tag vertex : vertices) {
    // The second form of the repair is tried only when the first fails. A vertex that fails both
    // sets the answer, but the remaining vertices are still repaired.
    if (!RepairEntityGeometry(vertex, tolerance, false) &&
        !RepairEntityGeometry(vertex, tolerance, true))
      answer = QK_ERROR_bad_tolerance;
  }
  return answer;
}

// Call it after an item has done some work. It may erase the item, so the loop must go on from the
// iterator returned and not advance its own.
QIM_PreProcessCurves::Items::iterator QIM_PreProcessCurves::Served(Items::iterator item) {
  const auto& done = (*item)->done();
  changed_edges_.insert(changed_edges_.end(), done.begin(), done.end());
  (*item)->ClearDone();
  return (*item)->HasUsers() ? std::next(item) : items_.erase(item);
}

int QIM_PreProcessCurves::ConvertEach() {
  // An item that cannot be replaced stays in the list for SplitPass.
  for (auto item = items_.begin(); item != items_.end();)
    item = (*item)->ApplyReplacement() == 0 ? Served(item) : std::next(item);
  return 0;
}

// Converts what it can in one array call, then has each item not finished that way make and apply
// its own replacement.
int QIM_PreProcessCurves::ConvertAll() {
  std::vector<Tag> curves;
  std::vector<Interval> ranges;
  std::vector<QIM_CurveConversion*> batch;
  std::set<const QIM_CurveConversion*> finished;
  CurveConversionChoices choices{.tight_first = true, .continuity = QK_continuity_c1};
  double tolerance = kBatchToleranceStart;
  for (auto& item : items_) {
    // Refreshes the item's curve from its first user before AskWork reports it.
    item->FindSourceCurve();
    Tag curve = kNullTag;
    Interval interval;
    bool strict = false;
    double item_tolerance = 0.0;
    item->AskWork(curve, interval, strict, item_tolerance);
    // SP-curves and items that want no B-curve stay out of the array call, but still get their
    // turn in the last loop.
    if (ClassOf(curve) == QK_CLASS_null || ClassOf(curve) == QK_CLASS_spcurve ||
        !item->WantsBCurve())
      continue;
    curves.push_back(curve);
    ranges.push_back(interval);
    // The three vectors share one index. The plain pointers stay good because nothing is erased
    // from items_ until the last loop.
    batch.push_back(item.get());
    // The continuity applies to the whole call, so a single strict item raises every curve in the
    // batch from C1 to C2.
    if (strict && !choices.have_continuity) {
      choices.have_continuity = true;
      choices.continuity = QK_continuity_c2;
    }
    // One tolerance serves the whole batch: with items at 1e-3 and then 1e-5, it goes from 1000 to
    // 1e-3 to 1e-5.
    if (item_tolerance < tolerance + kToleranceSlack) tolerance = item_tolerance;
  }
  if (!batch.empty()) {
    std::vector<Tag> bcurves;
    std::vector<bool> exact;
    if (SplineConvertCurveArrayGeometry(curves, ranges, bcurves, exact, tolerance, choices) == 0) {
      for (size_t i = 0; i < batch.size() && i < bcurves.size(); ++i) {
        // A curve that the array call could not convert is tried by itself below, once.
        if (bcurves[i] == kNullTag) continue;
        QIM_CurveConversion& item = *batch[i];
        item.SetReplacement(bcurves[i], i < exact.size() && exact[i]);
        // The form is imposed before any user gets the curve. A replacement that cannot take it is
        // gone, and the loop below then has the item make another.
        if (item.ConstrainReplacement() && item.ApplyReplacement() == 0) finished.insert(&item);
      }
    }
  }
  for (auto item = items_.begin(); item != items_.end();) {
    // The test for finished items comes first so that they are not applied a second time.
    if (finished.contains(item->get()) || (*item)->ApplyReplacement() == 0) {
      item = Served(item);
    } else {
      ++item;
    }
  }
  return 0;
}

int QIM_PreProcessCurves::RetryWithTolerance(double tolerance, bool averaged) {
  for (auto item = items_.begin(); item != items_.end();) {
    QIM_CurveConversion& each = **item;
    // Averaging tries a value halfway to the fallback: with a fallback of 1e-3 and an item at
    // 1e-5, the attempt uses 5.05e-4.
    each.SetTolerance(averaged ? (tolerance + each.tolerance()) * 0.5 : tolerance);
    if (each.ApplyReplacement() != 0) {
      // Zero restores the item's default, so a later averaged or full attempt does not start from
      // this one's value.
      each.SetTolerance(0.0);
      ++item;
      continue;
    }
    // An item with no users left is about to be erased by Served, so only one that stays needs its
    // default back.
    if (each.HasUsers()) each.SetTolerance(0.0);
    item = Served(item);
  }
  return 0;
}

int QIM_PreProcessCurves::TrimPass() {
  if (!ensure_continuity_ || !IsTrue(ensure_continuity_->trim)) return 0;
  for (auto item = items_.begin(); item != items_.end();) {
    (*item)->TrimAtDiscontinuities();
    // The result of the trimming is not consulted; whether users remain decides if the item stays
    // for conversion.
    item = Served(item);
  }
  return 0;
}

int QIM_PreProcessCurves::SplitPass() {
  if (items_.empty()) return 0;
  if (ensure_continuity_ && IsTrue(ensure_continuity_->split_last)) {
    for (auto item = items_.begin(); item != items_.end();)
      item = (*item)->SplitAtDiscontinuities() == 0 ? Served(item) : std::next(item);
  }
  // Items that conversion and splitting both left over get a looser tolerance, first the average
  // and then, for those still remaining, the full fallback.
  if (fallback_tolerance_ > 0.0 && !items_.empty()) {
    RetryWithTolerance(fallback_tolerance_, /*averaged=*/true);
    if (!items_.empty()) RetryWithTolerance(fallback_tolerance_, /*averaged=*/false);
  }
  return 0;
}

}  // namespace qmr
