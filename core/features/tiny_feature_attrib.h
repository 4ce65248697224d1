// What the finders and removers of small features know of an entity, kept on it as an attribute.
//
// The objects are light handles. The first in a session makes the attribute's definition, and the
// first write on an entity makes its attribute. Writes return a kernel code. An inquiry that fails
// finds nothing, as does one on an entity without the attribute.
#pragma once

#include <optional>
#include <vector>

#include "core/math/tag.h"

namespace qmr {

class TinyFeatureAttrib {
 public:
  // The small features next to the entity, each listed once. A spike is known by its place in the
  // run's list of spikes.
  int AddSmallEdgeNeighbour(Tag edge) { return AddToIntField(kSmallEdgeNeighbours, edge); }
  int AddSliverFaceNeighbour(Tag face) { return AddToIntField(kSliverFaceNeighbours, face); }
  int AddSmallFaceNeighbour(Tag face) { return AddToIntField(kSmallFaceNeighbours, face); }
  int AddSpikeNeighbour(int spike) { return AddToIntField(kSpikeNeighbours, spike); }
  std::vector<Tag> AskSmallEdgeNeighbours() const { return AskIntField(kSmallEdgeNeighbours); }
  std::vector<Tag> AskSliverFaceNeighbours() const { return AskIntField(kSliverFaceNeighbours); }
  std::vector<Tag> AskSmallFaceNeighbours() const { return AskIntField(kSmallFaceNeighbours); }
  std::vector<int> AskSpikeNeighbours() const { return AskIntField(kSpikeNeighbours); }

  // Whether the entity has been put into a cluster.
  bool IsClusterised() const;
  int SetClusterisedFlag();

  int DeleteAttribs();

 protected:
  enum CommonField {
    kSmallEdgeNeighbours,
    kSliverFaceNeighbours,
    kSmallFaceNeighbours,
    kSpikeNeighbours,
    kClusterised,
    kFirstOwnField
  };

  // All fields hold integers but `real_field`.
  struct Definition {
    const char* name;
    int owner_class;
    int field_count;
    std::optional<int> real_field;
  };

  TinyFeatureAttrib(Tag entity, const Definition& definition);

  // The kernel lets an entity hold one attribute of these definitions, so there is never a second;
  // were there one, most inquiries would read neither, and those of what a face is the first.
  enum class OfSeveral { kReadNone, kReadFirst };

  int AddToIntField(int field, int value);
  std::vector<int> AskIntField(int field, OfSeveral several = OfSeveral::kReadNone) const;
  std::optional<double> AskRealField(int field, OfSeveral several = OfSeveral::kReadNone) const;

  // A label says what the entity is, and the field after it holds the measure that goes with it.
  int SetLabel(int field, int label, double measure);
  bool HasLabel(int field, int label, OfSeveral several = OfSeveral::kReadNone) const;
  std::optional<double> AskMeasureIfLabelled(int field, int label,
                                             OfSeveral several = OfSeveral::kReadNone) const;

 private:
  int CreateDefinition(const Definition& definition);
  Tag AskAttrib(OfSeveral several) const;
  int Write(const auto& write);

  Tag entity_;
  Tag attdef_ = kNullTag;
};

class TinyFeatureEdgeAttrib : public TinyFeatureAttrib {
 public:
  explicit TinyFeatureEdgeAttrib(Tag edge);

  // The features that the edge bounds.
  int AddSliverFace(Tag face) { return AddToIntField(kBoundedSliverFaces, face); }
  int AddSmallFace(Tag face) { return AddToIntField(kBoundedSmallFaces, face); }
  int AddSpike(int spike) { return AddToIntField(kEdgeSpikes, spike); }
  std::vector<Tag> AskSliverFaces() const { return AskIntField(kBoundedSliverFaces); }
  std::vector<Tag> AskSmallFaces() const { return AskIntField(kBoundedSmallFaces); }

  // Marks the edge as small. The inquiry gives nothing for an edge that is not so marked.
  int SetSmallEdgeLength(double length);
  std::optional<double> AskSmallEdgeLength() const;

  // Returns 0, or kNoCachedLength.
  static constexpr int kNoCachedLength = 2;
  int AskCachedLength(double& length) const;

 private:
  enum Field {
    kBoundedSliverFaces = kFirstOwnField,
    kBoundedSmallFaces,
    kIsSmallEdge,
    kEdgeLength,
    kEdgeSpikes,
    kFieldCount
  };
};

class TinyFeatureFaceAttrib : public TinyFeatureAttrib {
 public:
  explicit TinyFeatureFaceAttrib(Tag face);

  // A face is the kind that was set last. The inquiries give its width or size if it is their kind.
  int SetSliver(double width) { return SetLabel(kFaceKind, kSliver, width); }
  int SetSmall(double size) { return SetLabel(kFaceKind, kSmall, size); }
  std::optional<double> IsSliver() const {
    return AskMeasureIfLabelled(kFaceKind, kSliver, OfSeveral::kReadFirst);
  }
  std::optional<double> IsSmall() const {
    return AskMeasureIfLabelled(kFaceKind, kSmall, OfSeveral::kReadFirst);
  }

 private:
  enum Field { kFaceKind = kFirstOwnField, kFaceMeasure, kFieldCount };
  enum Kind { kSmall = 100, kSliver = 101 };
};

class TinyFeatureVertexAttrib : public TinyFeatureAttrib {
 public:
  explicit TinyFeatureVertexAttrib(Tag vertex);

  // The spikes whose tip the vertex is.
  int AddSpike(int spike) { return AddToIntField(kTipOfSpikes, spike); }
  std::vector<int> AskSpikes() const { return AskIntField(kTipOfSpikes); }

 private:
  enum Field { kTipOfSpikes = kFirstOwnField, kFieldCount };
};

}  // namespace qmr
