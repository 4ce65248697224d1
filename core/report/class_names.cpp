/*
 * Maps the kernel's class codes to their names through one constant table, which the lookup by
 * code searches.
 */
#include "core/report/class_names.h"

#include "qk/classes.h"

namespace qmr {

const std::map<QK_CLASS_t, std::string_view>& EntityClassNames() {
#define CLASS(name) \
  { QK_CLASS_##name, "QK_CLASS_" #name }
  // Built on the first call and shared afterwards. The macro makes code and text from one word, so
  // the two cannot drift apart.
  static const std::map<QK_CLASS_t, std::string_view> names = {
      CLASS(attdef),   CLASS(attrib), CLASS(group),  CLASS(transf), CLASS(assembly), CLASS(body),
      CLASS(instance), CLASS(region), CLASS(shell),  CLASS(face),   CLASS(edge),     CLASS(fin),
      CLASS(loop),     CLASS(vertex), CLASS(bsurf),  CLASS(plane),  CLASS(cyl),      CLASS(cone),
      CLASS(sphere),   CLASS(torus),  CLASS(offset), CLASS(swept),  CLASS(spun),     CLASS(blendsf),
      CLASS(fsurf),    CLASS(bcurve), CLASS(line),   CLASS(circle), CLASS(ellipse),  CLASS(spcurve),
      CLASS(fcurve),   CLASS(icurve), CLASS(mesh),   CLASS(pline)};
#undef CLASS
  return names;
}

// The views point at string literals, so a result stays valid for the whole run.
std::string_view EntityClassName(QK_CLASS_t entity_class) {
  const auto found = EntityClassNames().find(entity_class);
  return found == EntityClassNames().end() ? "" : found->second;
}

}  // namespace qmr
