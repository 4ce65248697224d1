// The older layouts are declared here as the programs of their day had them.
#include "core/frame/option_layouts.h"

#include <gmock/gmock.h>

namespace qmr {
namespace {

using Logical = QK_LOGICAL_t;
using testing::FieldsAre;

// Options has to be named at the call, while the type of the old struct is deduced. The result is
// unwrapped without a look first, so pass a version that the upgrade accepts.
template <class Options>
Options Upgraded(const auto& old) {
  // The pointer has the current type but the object behind it may be shorter, so the version field
  // has to be read first and the rest by the layout it names.
  return UpgradeOptions(reinterpret_cast<const Options*>(&old)).value();
}

TEST(OptionLayouts, TheFirstCleanLayoutTakesItsRepairToleranceFromItsTolerance) {
  const struct {
    int o_t_version = 1;
    Logical remove_small_edges = 1;
    double min_length = 0.1, tolerance = 0.2;
    Logical remove_self_intersections = 0, remove_discontinuity = 1;
    double angular_tolerance = 0.3;
  } old;
  // Version 1 gives 0.2 once, as tolerance, and it comes out as repair_tolerance. The version
  // becomes 13, and clean_copy, which the old struct lacks, gets a value of its own.
  EXPECT_THAT(
      Upgraded<QMR_BODY_clean_o_t>(old),
      testing::AllOf(testing::Field(&QMR_BODY_clean_o_t::o_t_version, 13),
                     testing::Field(&QMR_BODY_clean_o_t::qmr_version, 0),
                     testing::Field(&QMR_BODY_clean_o_t::repair_tolerance, 0.2),
                     testing::Field(&QMR_BODY_clean_o_t::remove_discontinuity, 1),
                     testing::Field(&QMR_BODY_clean_o_t::angular_tolerance, 0.3),
                     testing::Field(&QMR_BODY_clean_o_t::clean_copy, QMR_ENTITY_copy_input_yes)));
}

TEST(OptionLayouts, FieldsMoveUpWhereALaterOneIsMissing) {
  // The values 1 to 7 follow the order of declaration, so a field read one place off shows up as a
  // wrong number.
  const struct {
    int o_t_version = 2, simplify_faces = 1;
    double surface_fit_tolerance = 2;
    int improve_edge_accuracy = 3;
    double edge_tolerance = 4;
    int merge = 5, blend = 6, avoid_fa_fa = 7;
  } optimise;
  EXPECT_THAT(Upgraded<QMR_TOPOL_optimise_o_t>(optimise),
              FieldsAre(7, 0, 1, 2, 3, 4, 5, 6, 7, 0, QMR_GEOM_share_no, QMR_SURF_reparam_no,
                        QMR_mesh_simplify_no, 1e-5));

  // Neither 170000, which fills the gap before the double, nor 99, which lies past the last field
  // of version 1, may turn up in the result.
  const struct {
    int o_t_version = 1, padding = 170000;
    double tolerance = 2;
    Logical merge_edges = 0;
    int beyond_the_end = 99;
  } heal;
  EXPECT_THAT(Upgraded<QMR_BODY_heal_edges_o_t>(heal), FieldsAre(3, 0, 2, 0, 0));
}

// A field that the upgrade forgot, or read in the wrong place, would shift those after it.
template <class Options, class Field>
void ExpectLastFieldIsRead(Options options, Field Options::*last,
                           std::type_identity_t<Field> value) {
  options.*last = value;
  EXPECT_EQ(Upgraded<Options>(options).*last, value);
  // Version 0 and the one after the current are the nearest neighbours that must be refused.
  for (int unknown : {0, options.o_t_version + 1}) {
    options.o_t_version = unknown;
    EXPECT_FALSE(UpgradeOptions(&options));
  }
  EXPECT_FALSE(UpgradeOptions<Options>(nullptr));
}

TEST(OptionLayouts, TheCurrentLayoutIsReadToItsEndAndUnknownOnesAreRefused) {
  const QMR_GEOM_convert_to_facet_o_t facets{};
  // Field is deduced from the member pointer alone, so the literal 5 converts to the type that the
  // field has.
  ExpectLastFieldIsRead(QMR_BODY_clean_o_default(), &QMR_BODY_clean_o_t::shared_pmark, 5);
  ExpectLastFieldIsRead(QMR_BODY_clean_sheet_o_default(), &QMR_BODY_clean_sheet_o_t::shared_pmark,
                        5);
  ExpectLastFieldIsRead(QMR_BODY_simplify_geom_o_default(),
                        &QMR_BODY_simplify_geom_o_t::shared_pmark, 5);
  ExpectLastFieldIsRead(QMR_BODY_remove_small_entity_o_default(),
                        &QMR_BODY_remove_small_entity_o_t::fitting_tolerance, 5);
  ExpectLastFieldIsRead(QMR_BODY_output_preprocess_o_default(),
                        &QMR_BODY_output_preprocess_o_t::facet_conversion, &facets);
}

TEST(OptionLayouts, ANestedStructureIsRepointedAtItsUpgrade) {
  QMR_LOOP_2d_constraints_o_t given{1, QMR_LOOP_2d_continuity_gaps, QMR_LOOP_2d_confinement_yes,
                                    99};
  std::optional<QMR_LOOP_2d_constraints_o_t> storage;
  const QMR_LOOP_2d_constraints_o_t* field = &given;
  ASSERT_TRUE(UpgradeNested(field, storage, UpgradeLoop2dConstraintsOptions));
  EXPECT_THAT(*field, FieldsAre(2, QMR_LOOP_2d_continuity_gaps, QMR_LOOP_2d_confinement_yes, 1e-6));

  // A refused version leaves the field null, not pointing at the caller's structure or at the
  // upgrade made before.
  given.o_t_version = 3;
  field = &given;
  EXPECT_FALSE(UpgradeNested(field, storage, UpgradeLoop2dConstraintsOptions));
  EXPECT_EQ(field, nullptr);
}

}  // namespace
}  // namespace qmr
