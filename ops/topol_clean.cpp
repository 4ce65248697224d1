#include <algorithm>
#include <optional>
#include <span>

#include "core/clean/description/topol_description.h"
#include "core/frame/exported_call.h"
#include "core/report/argument_list.h"
#include "qk/tokens.h"
#include "qmr.h"

namespace qmr {
namespace {

// A description as the caller gives it.
struct GivenDescription {
  int n_topols;
  const QK_CLASS_t* classes;
  int n_relations;
  const int *parents, *children, *senses;
};

// The caller's room for one as long.
struct DescriptionStorage {
  int* n_topols;
  QK_CLASS_t* classes;
  int* n_relations;
  int *parents, *children, *senses;
};

constexpr auto Between(int first, int last) {
  return [=](int value) { return first <= value && value <= last; };
}

void Require(bool condition) {
  if (!condition) throw CQDMildErrorException(QMR_ERROR_bad_value);
}

bool IsReadable(const GivenDescription& given) {
  const auto names_entities = [&](const int* indexes) {
    return IsArray(given.n_relations, indexes) &&
           std::ranges::all_of(ArrayOf(given.n_relations, indexes), Between(0, given.n_topols - 1));
  };
  return IsArray(given.n_topols, given.classes) && IsArray(given.n_relations, given.senses) &&
         names_entities(given.parents) && names_entities(given.children);
}

void Journal(ArgumentList& list, const std::string& prefix, const GivenDescription& description) {
  const auto& [n_topols, classes, n_relations, parents, children, senses] = description;
  list.Value(prefix + "n_topols", n_topols)
      .Tokens("QK_CLASS_t", prefix + "classes", ArrayOf(n_topols, classes))
      .Value(prefix + "n_relations", n_relations)
      .Values(prefix + "parents", ArrayOf(n_relations, parents))
      .Values(prefix + "children", ArrayOf(n_relations, children))
      .Values(prefix + "senses", ArrayOf(n_relations, senses));
}

class QIM_TopolClean : public QIM_API {
 public:
  QIM_TopolClean() : QIM_API(false, false) {}

  void SetArguments(const GivenDescription& given, const DescriptionStorage& storage) {
    // The arrays are read, even for the journal, only once they are there and every relation
    // names an entity of the description: an index past the classes would read outside them.
    Require(IsReadable(given) && AllGiven(storage.n_topols, storage.n_relations) &&
            IsArray(given.n_topols, storage.classes));
    JournalArguments([&](ArgumentList& in) { Journal(in, "", given); });

    const std::vector<QK_CLASS_t> classes(given.classes, given.classes + given.n_topols);
    Require(std::ranges::all_of(classes, Between(QK_CLASS_vertex, QK_CLASS_body)));
    std::vector<TopolRelation> relations;
    for (int i = 0; i < given.n_relations; ++i) {
      const auto [parent, child, sense] = relations.emplace_back(
          TopolRelation{given.parents[i], given.children[i], given.senses[i]});
      Require(classes[parent] != QK_CLASS_vertex && classes[child] != QK_CLASS_body &&
              Between(QK_sense_none, QK_sense_positive)(sense));
    }
    Require(AllGiven(storage.parents, storage.children, storage.senses));
    description_.emplace(classes, std::move(relations));
  }

  int Run() override {
    const size_t room = description_->relations().size();
    if (!description_->CheckRelations()) return QMR_ERROR_bad_description;
    description_->BuildTree();
    description_->OrientShells();
    description_->WriteRelations();
    // More come back only when something has two parents that may not, such as a loop. Keeping
    // the first of them would hand back a description with relations silently missing, and the
    // caller's arrays hold no more than it gave, so the description is refused instead.
    return description_->relations().size() <= room ? QMR_ERROR_no_errors
                                                    : QMR_ERROR_bad_description;
  }

  void ReturnResults(const DescriptionStorage& storage) {
    const auto& relations = description_->relations();
    *storage.n_topols = Count(description_->classes());
    std::ranges::copy(description_->classes(), storage.classes);
    // Relations that hang from no shell through a face and a loop are not written back, so the
    // count is that of the relations written: entries past it would be the caller's own.
    *storage.n_relations = Count(relations);
    std::ranges::transform(relations, storage.parents, &TopolRelation::parent);
    std::ranges::transform(relations, storage.children, &TopolRelation::child);
    std::ranges::transform(relations, storage.senses, &TopolRelation::sense);
    JournalResults([&](ArgumentList& out) {
      Journal(out, "clean_",
              {*storage.n_topols, storage.classes, *storage.n_relations, storage.parents,
               storage.children, storage.senses});
    });
  }

 private:
  std::optional<TopolDescription> description_;
};

}  // namespace
}  // namespace qmr

QMR_ERROR_code_t QMR_TOPOL_clean(int n_topols, const QK_CLASS_t classes[], int n_relations,
                                 const int parents[], const int children[], const int senses[],
                                 int* clean_n_topols, QK_CLASS_t clean_classes[],
                                 int* clean_n_relations, int clean_parents[], int clean_children[],
                                 int clean_senses[]) {
  const qmr::DescriptionStorage storage{clean_n_topols, clean_classes,  clean_n_relations,
                                        clean_parents,  clean_children, clean_senses};
  return qmr::ExportedOperation<qmr::QIM_TopolClean>(__func__, [&](qmr::QIM_TopolClean& operation) {
    operation.SetArguments({n_topols, classes, n_relations, parents, children, senses}, storage);
    if (int code = operation.Execute()) return code;
    operation.ReturnResults(storage);
    return QMR_ERROR_no_errors;
  });
}
