/*
 * Creates transforms, reads them back and applies them to geometry and vectors. A transform is
 * kept as rotation rows, a translation and a scale; TransformArg makes these from the 4 by 4
 * matrix of the interface, and QK_TRANSF_ask rebuilds the matrix. Geometry either gets a changed
 * copy under a new tag or a new value under its old one, and APPTRA shares the second path with
 * QK_GEOM_transform_2.
 */
#include "qk/transf.h"

#include "qdkernel/entry/geom/arguments.h"
#include "qdkernel/geom/surfaces/profile_surfaces.h"
#include "qdkernel/topol/ownership.h"

using namespace qk;

namespace {

// Accepts a rotation with a translation and one uniform scale, and refuses shear, unequal scaling,
// perspective and reflection.
Transform TransformArg(const QK_TRANSF_sf_t& form) {
  constexpr double kRounding = 1e-9;
  const auto row = [&](int i) {
    return FromApi(QK_VECTOR_t{form.matrix[i][0], form.matrix[i][1], form.matrix[i][2]});
  };
  Transform transform;
  for (int i = 0; i < 3; ++i) {
    transform.rows[i] = row(i);
    transform.translation[i] = FromApi(form.matrix[i][3]);
    // With j up to i this covers the six distinct pairs of rows: each row has length 1 and is
    // square to the earlier ones. A row (2, 0, 0) gives 4 instead of 1 and fails, so scale cannot
    // be given in the rows.
    for (int j = 0; j <= i; ++j) {
      Require(std::abs(Dot(row(i), row(j)) - (i == j ? 1 : 0)) <= kRounding, QK_ERROR_bad_value);
    }
  }
  Require(Norm(row(3)) <= kRounding, QK_ERROR_bad_value);
  // A mirror image also has unit, square rows and passes the tests above, so it needs one of its
  // own.
  Require(!transform.reflects(), QK_ERROR_unsupported);
  // The last entry divides the result, so the scale is its reciprocal: 0.5 doubles the size.
  transform.scale = FromApi(1 / PositiveArg(form.matrix[3][3]));
  return transform;
}

Transform Rotation(const Vec3& centre, const Vec3& axis, double angle) {
  const Vec2 turn{std::cos(angle), std::sin(angle)};
  Transform rotation;
  // The rows of a rotation are the images of the axes under its inverse.
  for (Vec3& row : rotation.rows) row = Turned(row, -axis, turn);
  // Keeps the centre fixed, and needs the rows turned first. A quarter turn about z takes (1, 0,
  // 0) to (0, 1, 0), so the translation is (1, -1, 0).
  rotation.translation = centre - rotation.Turn(centre);
  return rotation;
}

Tag TransformedCopy(GeomEntity geom, const Transform& transform) {
  if (PointEntity::Accepts(geom.kind())) {
    return PointEntity::Create(transform.Apply(PointEntity(geom.tag()).position())).tag();
  }
  return ShapeEntity::Create(ShapeEntity(geom.tag()).geometry()->Transformed(transform)).tag();
}

Tag TransformInPlace(GeomEntity geom, const Transform& transform) {
  if (PointEntity::Accepts(geom.kind())) {
    const PointEntity point(geom.tag());
    point.set_position(transform.Apply(point.position()));
  } else {
    const ShapeEntity shape(geom.tag());
    shape.SetValue(shape.geometry()->Transformed(transform));
  }
  // Only the path in place does this, as the attributes stay on the entity whose geometry has just
  // moved.
  TransformAttributes(geom, transform);
  return geom.tag();
}

}  // namespace

QK_ERROR_code_t QK_TRANSF_create(const QK_TRANSF_sf_t* form, QK_TRANSF_t* transf) {
  return Entry(__func__,
               [&] { HandBack(TransformEntity::Create(TransformArg(Pointee(form))), transf); });
}

QK_ERROR_code_t QK_TRANSF_ask(QK_TRANSF_t transf, QK_TRANSF_sf_t* form) {
  return Entry(__func__, [&] {
    const Transform& transform = Arg<TransformEntity>(transf).value();
    // Clearing the form leaves zeros in the first three places of the last row, which the loop
    // does not write.
    Pointee(form) = {};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) form->matrix[i][j] = transform.rows[i][j];
      form->matrix[i][3] = transform.translation[i];
    }
    form->matrix[3][3] = 1 / transform.scale;
  });
}

QK_ERROR_code_t QK_TRANSF_create_rotation(QK_VECTOR_t position, QK_VECTOR_t axis, double angle,
                                          QK_TRANSF_t* transf) {
  return Entry(__func__, [&] {
    const Transform rotation = Rotation(FromApi(position), DirectionArg(axis), FromApi(angle));
    HandBack(TransformEntity::Create(rotation), transf);
  });
}

QK_ERROR_code_t QK_GEOM_transform_2(int n_geoms, const QK_GEOM_t* geoms, QK_TRANSF_t transf,
                                    const QK_GEOM_transform_2_o_t* options, QK_GEOM_t* results) {
  return Entry(__func__, [&] {
    RequirePointers(results);
    const Transform transform = Arg<TransformEntity>(transf).value();
    const bool copy = OptionsOr(options, QK_GEOM_transform_2_o_default()).copy;
    std::vector<Tag> tags;
    for (GeomEntity geom : Args<GeomEntity>(n_geoms, geoms)) {
      tags.push_back(copy ? TransformedCopy(geom, transform) : TransformInPlace(geom, transform));
    }
    // The caller's array is written only after every item has succeeded.
    std::ranges::copy(tags, results);
  });
}

void APPTRA(const QK_GEOM_t* geom, const QK_TRANSF_t* transf, QK_ERROR_code_t* failure) {
  const QK_ERROR_code_t code = Entry(__func__, [&] {
    const Transform transform = Arg<TransformEntity>(Pointee(transf)).value();
    TransformInPlace(Arg<GeomEntity>(Pointee(geom)), transform);
  });
  HandBackIfWanted(code, failure);
}

QK_ERROR_code_t QK_VECTOR_transform(QK_VECTOR_t vector, QK_TRANSF_t transf, QK_VECTOR_t* result) {
  return Entry(__func__, [&] {
    // The vector is treated as a position, through the same Apply that moves points, so the
    // translation counts too.
    HandBack(Arg<TransformEntity>(transf).value().Apply(FromApi(vector)), result);
  });
}

QK_ERROR_code_t QK_VECTOR_normalise(QK_VECTOR_t vector, QK_VECTOR_t* unit) {
  return Entry(__func__, [&] { HandBack(DirectionArg(vector), unit); });
}

QK_ERROR_code_t QK_VECTOR_is_parallel(QK_VECTOR_t a, QK_VECTOR_t b, QK_LOGICAL_t* parallel) {
  return Entry(__func__, [&] {
    // For unit vectors the length of the cross product is the sine of the angle, so opposite
    // directions also count as parallel.
    HandBack(Norm(Cross(DirectionArg(a), DirectionArg(b))) <= kAngularResolution, parallel);
  });
}
