/*
 * Keeps lists, labels and measures about an edge, face or vertex in the fields of an attribute on
 * it. The derived constructors hand a name, owner class and field layout to the base, which finds
 * or makes the definition. A handle holds just two tags, so handles on one entity share what is
 * written through the attribute. Changes to fields pass through Write, which supplies the
 * attribute to a callback; field inquiries pass through AskAttrib and read missing data as empty.
 */
#include "core/features/tiny_feature_attrib.h"

#include <algorithm>

#include "core/algo/query/lengths.h"
#include "core/kernel/conventions.h"
#include "core/kernel/general.h"
#include "qk/attrib.h"

namespace qmr {
namespace {

// No is told by an empty field, since 0 is never written here.
constexpr int kYes = 1;

}  // namespace

TinyFeatureAttrib::TinyFeatureAttrib(Tag entity, const Definition& definition) : entity_(entity) {
  // The name is the key: a definition already in the session is taken as it stands, and the layout
  // is used only to make a new one.
  QK_ATTDEF_find(definition.name, &attdef_);
  if (attdef_ == kNullTag) CreateDefinition(definition);
}

int TinyFeatureAttrib::CreateDefinition(const Definition& definition) {
  // Fields are numbered by the enums of the derived classes. For an edge the common fields take 0
  // to 4, kEdgeLength is 8 and kFieldCount 10, so field 8 alone becomes real.
  std::vector<int> field_types(definition.field_count, QK_ATTRIB_field_integer);
  if (definition.real_field) field_types[*definition.real_field] = QK_ATTRIB_field_real;
  const QK_ATTDEF_sf_t form{.name = definition.name,
                            .attdef_class = QK_ATTRIB_class_working,
                            .n_owner_types = 1,
                            .owner_types = &definition.owner_class,
                            .n_fields = definition.field_count,
                            .field_types = field_types.data()};
  return QK_ATTDEF_create(&form, &attdef_);
}

// Null when the entity has none, and when it has several and `several` reads none. A handle whose
// definition could not be made reads nothing, as Write writes nothing.
Tag TinyFeatureAttrib::AskAttrib(OfSeveral several) const {
  std::vector<Tag> attribs;
  if (attdef_ != kNullTag) ToQKApi::AskAttribs(entity_, attdef_, attribs);
  if (attribs.size() > 1 && several == OfSeveral::kReadNone) {
    DebugTrace(0, "Unexpected attribs\n");
    return kNullTag;
  }
  return attribs.empty() ? kNullTag : attribs.front();
}

int TinyFeatureAttrib::Write(const auto& write) {
  // Without a definition the entity's attributes would be asked of every definition, and the one
  // found, perhaps the application's own, written to.
  if (attdef_ == kNullTag) return QMR_ERROR_unsuitable_entity;
  std::vector<Tag> attribs;
  ToQKApi::AskAttribs(entity_, attdef_, attribs);
  // Nothing shows which of several to change, so none is written, yet the code is that of success.
  if (attribs.size() > 1) {
    DebugTrace(0, "Unexpected attributes\n");
    return QK_ERROR_none;
  }
  if (attribs.empty()) {
    // The kernel fills in the tag just appended, so front() below is the new attribute. Its fields
    // start without values.
    if (int code = QK_ATTRIB_create_empty(entity_, attdef_, &attribs.emplace_back())) return code;
  }
  return write(attribs.front());
}

int TinyFeatureAttrib::AddToIntField(int field, int value) {
  return Write([&](Tag attrib) {
    std::vector<int> values;
    // Setting a field replaces its whole list, so the old values are read first, and a failed read
    // stops before they are overwritten. Adding 7 to {12, 40} writes {12, 40, 7}; adding 40 writes
    // nothing.
    if (int code = AskList(values, QK_ATTRIB_ask_ints, attrib, field)) return code;
    if (std::ranges::count(values, value) > 0) return QK_ERROR_none;
    values.push_back(value);
    return QK_ATTRIB_set_ints(attrib, field, std::ssize(values), values.data());
  });
}

std::vector<int> TinyFeatureAttrib::AskIntField(int field, OfSeveral several) const {
  std::vector<int> values;
  AskList(values, QK_ATTRIB_ask_ints, AskAttrib(several), field);
  return values;
}

std::optional<double> TinyFeatureAttrib::AskRealField(int field, OfSeveral several) const {
  std::vector<double> values;
  AskList(values, QK_ATTRIB_ask_doubles, AskAttrib(several), field);
  return values.empty() ? std::nullopt : std::optional(values.front());
}

int TinyFeatureAttrib::SetLabel(int field, int label, double measure) {
  // The measure goes to `field + 1`, which must be the definition's real field: 7 and 8 for an
  // edge, 5 and 6 for a face. Both values are replaced, so a face set small after sliver keeps
  // only the small label and size.
  return Write([&](Tag attrib) {
    QK_ATTRIB_set_ints(attrib, field, 1, &label);
    return QK_ATTRIB_set_doubles(attrib, field + 1, 1, &measure);
  });
}

bool TinyFeatureAttrib::HasLabel(int field, int label, OfSeveral several) const {
  const std::vector<int> values = AskIntField(field, several);
  return !values.empty() && values.front() == label;
}

std::optional<double> TinyFeatureAttrib::AskMeasureIfLabelled(int field, int label,
                                                              OfSeveral several) const {
  if (!HasLabel(field, label, several)) return std::nullopt;
  // A label without a measure gives 0.0, not null, so callers testing the optional still learn the
  // kind.
  return AskRealField(field + 1, several).value_or(0.0);
}

bool TinyFeatureAttrib::IsClusterised() const { return HasLabel(kClusterised, kYes); }

int TinyFeatureAttrib::SetClusterisedFlag() {
  const int code =
      Write([](Tag attrib) { return QK_ATTRIB_set_ints(attrib, kClusterised, 1, &kYes); });
  if (code != QK_ERROR_none)
    DebugTrace(0, "Error in SetClusterisedFlag,may cause serious damage\n");
  return code;
}

int TinyFeatureAttrib::DeleteAttribs() {
  // A null definition would stand for every attribute, the application's too.
  if (attdef_ == kNullTag) return QMR_ERROR_unsuitable_entity;
  std::vector<Tag> attribs;
  if (int code = ToQKApi::AskAttribs(entity_, attdef_, attribs)) return code;
  // Having nothing to delete counts as success. The definition stays, so a later write can make a
  // fresh attribute.
  if (attribs.empty()) return QK_ERROR_none;
  return ToQKApi::DeleteEntitiesRaw(std::ssize(attribs), attribs.data());
}

TinyFeatureEdgeAttrib::TinyFeatureEdgeAttrib(Tag edge)
    : TinyFeatureAttrib(
          edge, {"TINY_FEATURE_EDGE_ATTRIB_DEF", QK_CLASS_edge, kFieldCount, kEdgeLength}) {}

int TinyFeatureEdgeAttrib::SetSmallEdgeLength(double length) {
  return SetLabel(kIsSmallEdge, kYes, length);
}

std::optional<double> TinyFeatureEdgeAttrib::AskSmallEdgeLength() const {
  if (!HasLabel(kIsSmallEdge, kYes)) return std::nullopt;
  const std::optional<double> length = AskRealField(kEdgeLength);
  if (!length) DebugTrace(0, "Error - Length attrib not found on small edge\n");
  return length.value_or(0.0);
}

int TinyFeatureEdgeAttrib::AskCachedLength(double& length) const {
  constexpr double kNoValue = -1;
  const std::optional<double> stored = AskRealField(kEdgeLength);
  length = stored.value_or(kUnmeasuredLength);
  // The label is not consulted, and a stored -1 counts as no length. Stored 0.004 returns 0;
  // stored -1 returns kNoCachedLength with `length` at -1, so test the code before using it.
  return stored && *stored != kNoValue ? 0 : kNoCachedLength;
}

TinyFeatureFaceAttrib::TinyFeatureFaceAttrib(Tag face)
    : TinyFeatureAttrib(
          face, {"TINY_FEATURE_FACE_ATTRIB_DEF", QK_CLASS_face, kFieldCount, kFaceMeasure}) {}

TinyFeatureVertexAttrib::TinyFeatureVertexAttrib(Tag vertex)
    : TinyFeatureAttrib(vertex,
                        {"TINY_FEATURE_VERTEX_ATTRIB_DEF", QK_CLASS_vertex, kFieldCount, {}}) {}

}  // namespace qmr
