#include "qk/measures.h"

#include "qdkernel/entry/entry.h"
#include "qdkernel/query/category.h"
#include "qdkernel/query/clash.h"
#include "qdkernel/query/containment.h"
#include "qdkernel/query/mass.h"
#include "qk/tokens.h"

using namespace qk;

namespace {

std::vector<QK_TOPOL_clash_t> FindClashes(const std::vector<Body>& targets,
                                          const std::vector<Body>& tools,
                                          const QK_TOPOL_clash_o_t& options) {
  std::vector<QK_TOPOL_clash_t> clashes;
  for (int i = 0; i < std::ssize(targets); ++i) {
    for (int j = 0; j < std::ssize(tools); ++j) {
      if (targets[i] == tools[j]) continue;
      const std::optional<int> type = ClassifyClash(targets[i], tools[j]);
      if (!type) continue;
      clashes.push_back({targets[i].tag(), i, tools[j].tag(), j,
                         options.classify ? *type : QK_clash_unclassified});
      if (!options.find_all) return clashes;
    }
  }
  return clashes;
}

}  // namespace

QK_ERROR_code_t QK_TOPOL_find_box(QK_TOPOL_t topol, QK_BOX_t* box) {
  return Entry(__func__, [&] {
    const Box3 found = BoxOf(Arg<Topol>(topol));
    Require(!found.empty(), QK_ERROR_missing_geometry, topol);
    HandBack(found, box);
  });
}

QK_ERROR_code_t QK_TOPOL_find_nabox(int n_topols, const QK_TOPOL_t* topols,
                                    const QK_TRANSF_t* transforms, const QK_TOPOL_find_nabox_o_t*,
                                    QK_NABOX_t* nabox) {
  return Entry(__func__, [&] {
    Require(!transforms, QK_ERROR_unsupported);
    const OrientedBox box = OrientedBoxOf(Args<Topol>(n_topols, topols));
    Pointee(nabox) = {ToApi(Frame{box.centre, box.axes[2], box.axes[0]}),
                      ToApi(Box3{-box.half, box.half})};
  });
}

QK_ERROR_code_t QK_TOPOL_categorise_geom(QK_TOPOL_t topol, const QK_TOPOL_categorise_geom_o_t*,
                                         int* category, int* own_category, int* n_topols,
                                         QK_TOPOL_t** topols, int** categories) {
  return Entry(__func__, [&] {
    const Topol given = Arg<Topol>(topol);
    if (n_topols || topols || categories) {
      const std::vector<Topol> carriers = CarriersOf(given);
      std::vector<int> each;
      for (const Topol carrier : carriers) each.push_back(CategoryOf({&carrier, 1}));
      HandBackParallel(carriers, topols);
      HandBackParallel(each, categories);
      HandBackIfWanted(static_cast<int>(carriers.size()), n_topols);
    }
    if (category || own_category) {
      const Categories categories_of_given = CategoriesOf(given);
      HandBackIfWanted(categories_of_given.carried, category);
      HandBackIfWanted(categories_of_given.own, own_category);
    }
  });
}

QK_ERROR_code_t QK_TOPOL_eval_mass_props(int n_topols, const QK_TOPOL_t* topols, double accuracy,
                                         const QK_TOPOL_eval_mass_props_o_t* options,
                                         double* amount, double* mass, QK_VECTOR_t* centroid,
                                         double inertia[9], double* periphery) {
  return Entry(__func__, [&] {
    Require(accuracy >= 0 && accuracy <= 1, QK_ERROR_bad_value);
    const bool with_periphery =
        periphery &&
        OptionsOr(options, QK_TOPOL_eval_mass_props_o_default()).periphery == QK_mass_periphery_yes;
    const MassProperties found = MassPropertiesOf(Args<Topol>(n_topols, topols), with_periphery);
    HandBackIfWanted(found.amount, amount);
    HandBackIfWanted(found.amount, mass);
    HandBackIfWanted(found.centroid, centroid);
    HandBackIfWanted(found.periphery, periphery);
    for (int i = 0; inertia && i < 9; ++i) inertia[i] = found.inertia[i / 3][i % 3];
  });
}

QK_ERROR_code_t QK_BODY_contains_vector(QK_BODY_t body, QK_VECTOR_t position, int* containment,
                                        QK_TOPOL_t* topol) {
  return Entry(__func__, [&] {
    const Topol place = LocateInBody(Arg<Body>(body), FromApi(position));
    const Region region = place.As<Region>();
    Pointee(containment) = !region          ? QK_containment_boundary
                           : region.solid() ? QK_containment_inside
                                            : QK_containment_outside;
    HandBackIfWanted(place, topol);
  });
}

QK_ERROR_code_t QK_TOPOL_clash(int n_targets, const QK_BODY_t* targets,
                               const QK_TRANSF_t* target_transforms, int n_tools,
                               const QK_BODY_t* tools, const QK_TRANSF_t* tool_transforms,
                               const QK_TOPOL_clash_o_t* options, int* n_clashes,
                               QK_TOPOL_clash_t** clashes) {
  return Entry(__func__, [&] {
    Require(!target_transforms && !tool_transforms, QK_ERROR_unsupported);
    HandBack(FindClashes(Args<Body>(n_targets, targets), Args<Body>(n_tools, tools),
                         OptionsOr(options, QK_TOPOL_clash_o_default())),
             n_clashes, clashes);
  });
}
