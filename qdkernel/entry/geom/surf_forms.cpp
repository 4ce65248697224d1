/*
 * Creates surfaces from the form structures of the interface and gives the forms back. A create
 * call checks the form, converts it to kernel values and hands back the tag of a new entity; an
 * ask call takes the value of an entity of the expected class and fills the form from it. Surfaces
 * built on other geometry receive it through Share, and the matching ask call reads its tags from
 * the entity's dependents, whose order therefore matters.
 */
#include "qk/surf_forms.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/surfaces/analytic_surfaces.h"
#include "qdkernel/geom/surfaces/blend.h"
#include "qdkernel/geom/surfaces/offset.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"

using namespace qk;

namespace {

// Used for surfaces that an offset or a blend builds on. A mesh is refused here, with its tag,
// before a new value is built.
SurfacePtr SupportArg(Tag tag) {
  const Surface& surface = SurfaceArg(tag);
  Require(surface.kind() != QK_CLASS_mesh, QK_ERROR_not_for_meshes, tag);
  return Share(surface);
}

}  // namespace

QK_ERROR_code_t QK_PLANE_create(const QK_PLANE_sf_t* form, QK_PLANE_t* plane) {
  return Entry(__func__, [&] { HandBackNew<Plane>(plane, FrameArg(Pointee(form).frame)); });
}

QK_ERROR_code_t QK_PLANE_ask(QK_PLANE_t plane, QK_PLANE_sf_t* form) {
  // The right side of an assignment is evaluated first, so a wrong tag is found before the form
  // pointer is tested, and a failure leaves the form as it was.
  return Entry(__func__, [&] { Pointee(form) = {ToApi(ValueArg<Plane>(plane).frame())}; });
}

QK_ERROR_code_t QK_CYL_create(const QK_CYL_sf_t* form, QK_CYL_t* cyl) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    HandBackNew<Cylinder>(cyl, FrameArg(form->frame), PositiveArg(form->radius));
  });
}

QK_ERROR_code_t QK_CYL_ask(QK_CYL_t cyl, QK_CYL_sf_t* form) {
  return Entry(__func__, [&] {
    const Cylinder& value = ValueArg<Cylinder>(cyl);
    Pointee(form) = {ToApi(value.frame()), value.radius()};
  });
}

QK_ERROR_code_t QK_CONE_create(const QK_CONE_sf_t* form, QK_CONE_t* cone) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    // A radius of zero passes, unlike that of a cylinder. The half angle must lie strictly between
    // 0 and kHalfPi: PositiveArg sees to the lower end and the comparison to the upper one.
    Require(FromApi(form->radius) >= 0 && PositiveArg(form->half_angle) < kHalfPi,
            QK_ERROR_bad_value);
    HandBackNew<Cone>(cone, FrameArg(form->frame), form->radius, form->half_angle);
  });
}

QK_ERROR_code_t QK_CONE_ask(QK_CONE_t cone, QK_CONE_sf_t* form) {
  return Entry(__func__, [&] {
    const Cone& value = ValueArg<Cone>(cone);
    Pointee(form) = {ToApi(value.frame()), value.radius(), value.half_angle()};
  });
}

QK_ERROR_code_t QK_SPHERE_create(const QK_SPHERE_sf_t* form, QK_SPHERE_t* sphere) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    HandBackNew<Sphere>(sphere, FrameArg(form->frame), PositiveArg(form->radius));
  });
}

QK_ERROR_code_t QK_SPHERE_ask(QK_SPHERE_t sphere, QK_SPHERE_sf_t* form) {
  return Entry(__func__, [&] {
    const Sphere& value = ValueArg<Sphere>(sphere);
    Pointee(form) = {ToApi(value.frame()), value.radius()};
  });
}

QK_ERROR_code_t QK_TORUS_create(const QK_TORUS_sf_t* form, QK_TORUS_t* torus) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    // Only the minor radius has to be positive by itself; the major one may be negative while the
    // sum stays above zero. Major -1 with minor 3 gives 2 and passes, but major -3 with minor 2
    // gives -1 and is refused.
    PositiveArg(form->major_radius + PositiveArg(form->minor_radius));
    HandBackNew<Torus>(torus, FrameArg(form->frame), form->major_radius, form->minor_radius);
  });
}

QK_ERROR_code_t QK_TORUS_ask(QK_TORUS_t torus, QK_TORUS_sf_t* form) {
  return Entry(__func__, [&] {
    const Torus& value = ValueArg<Torus>(torus);
    Pointee(form) = {ToApi(value.frame()), value.major_radius(), value.minor_radius()};
  });
}

QK_ERROR_code_t QK_SWEPT_create(const QK_SWEPT_sf_t* form, QK_SWEPT_t* swept) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    // DirectionArg makes a unit vector, so the length given has no effect: (0, 0, 2) and (0, 0, 1)
    // make the same surface.
    HandBackNew<Swept>(swept, Share(CurveArg(form->curve)), DirectionArg(form->direction));
  });
}

QK_ERROR_code_t QK_SWEPT_ask(QK_SWEPT_t swept, QK_SWEPT_sf_t* form) {
  return Entry(__func__, [&] {
    // The value supplies the direction, but the tag of the profile curve comes from the entity, as
    // its first dependent.
    Pointee(form) = {DependentsArg<Swept>(swept)[0], ToApi(ValueArg<Swept>(swept).direction())};
  });
}

QK_ERROR_code_t QK_SPUN_create(const QK_SPUN_sf_t* form, QK_SPUN_t* spun) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    HandBackNew<Spun>(spun, Share(CurveArg(form->curve)), FromApi(form->axis.location),
                      DirectionArg(form->axis.axis));
  });
}

QK_ERROR_code_t QK_SPUN_ask(QK_SPUN_t spun, QK_SPUN_sf_t* form) {
  return Entry(__func__, [&] {
    const Spun& value = ValueArg<Spun>(spun);
    Pointee(form) = {DependentsArg<Spun>(spun)[0], {ToApi(value.location()), ToApi(value.axis())}};
  });
}

QK_ERROR_code_t QK_OFFSET_create(const QK_OFFSET_sf_t* form, QK_OFFSET_t* offset) {
  return Entry(__func__, [&] {
    RequirePointers(form);
    // The sign of the distance is not restricted here, in contrast to the radii above.
    HandBackNew<Offset>(offset, SupportArg(form->underlying_surf), FromApi(form->distance));
  });
}

QK_ERROR_code_t QK_OFFSET_ask(QK_OFFSET_t offset, QK_OFFSET_sf_t* form) {
  return Entry(__func__, [&] {
    Pointee(form) = {DependentsArg<Offset>(offset)[0], ValueArg<Offset>(offset).distance()};
  });
}

QK_ERROR_code_t QK_BLENDSF_create(const QK_BLENDSF_sf_t* form, QK_BLENDSF_t* blend) {
  return Entry(__func__, [&] {
    const QK_BLENDSF_sf_t& f = Pointee(form);
    // The value is built apart from its entity because TouchesSupports needs the finished blend.
    // The entity is created only after that test, so a refused blend leaves no tag behind.
    const auto value = std::make_shared<Blend>(
        std::array{SupportArg(f.supports[0]), SupportArg(f.supports[1])},
        std::array{FromApi(f.offsets[0]), FromApi(f.offsets[1])}, Share(CurveArg(f.spine)));
    Require(value->TouchesSupports(), QK_ERROR_bad_value);
    HandBack(ShapeEntity::Create(value), blend);
  });
}

QK_ERROR_code_t QK_BLENDSF_ask(QK_BLENDSF_t blend, QK_BLENDSF_sf_t* form) {
  return Entry(__func__, [&] {
    const std::vector<Tag> tags = DependentsArg<Blend>(blend);
    const std::array<double, 2>& offsets = ValueArg<Blend>(blend).offsets();
    // The dependents are the two supports and then the spine, in the order in which the
    // constructor took them.
    Pointee(form) = {{tags[0], tags[1]}, {offsets[0], offsets[1]}, tags[2]};
  });
}
