/*
 * Makes the kernel refuse to add a labelled face to a group, and checks that the wrapper takes the
 * attributes off for its retry and puts them back whether that retry returns an error or throws.
 * An injected fault stands in for the refusal, and its callback records how many attributes the
 * face has at each attempt.
 */
#include "core/kernel/group.h"

#include <stdexcept>

#include "core/kernel/general.h"
#include "qk/attrib.h"
#include "qk/debug.h"
#include "tests/support/builders.h"
#include "tests/support/inquiries.h"
#include "tests/support/operation.h"

namespace qmr::ToQKApi {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::SizeIs;

Tags AttribsOf(Tag entity) {
  Tags attribs;
  AskAttribs(entity, kNullTag, attribs);
  return attribs;
}

void Label(Tag face) {
  const QK_CLASS_t owners[] = {QK_CLASS_face};
  const int fields[] = {QK_ATTRIB_field_integer};
  const QK_ATTDEF_sf_t form{"LABEL", QK_ATTRIB_class_multiple, 1, owners, 1, fields};
  Tag attdef = kNullTag, attrib = kNullTag;
  // Looked up by name first, because the test calls this once per round and the definition from
  // the first round may still exist.
  QK_ATTDEF_find(form.name, &attdef);
  if (attdef == kNullTag) {
    ASSERT_OK(QK_ATTDEF_create(&form, &attdef));
  }
  ASSERT_OK(QK_ATTRIB_create_empty(face, attdef, &attrib));
}

// The kernel refuses both the change and its retry; the retry may also throw.
TEST(GroupWrappers, AttributesLiftedForARetryComeBackOnEveryWayOut) {
  for (const bool retry_throws : {false, true}) {
    const ScopedOperation operation;
    const Tag block = MakeBlock(1);
    const Tags faces = FacesOf(block);
    Tag group;
    ASSERT_OK(Group::CreateFromEntities(block, Tags{faces[0]}, group));
    Label(faces[1]);

    // The fault takes a plain function pointer, so the callback cannot capture and must reach its
    // data through statics. They outlive a round and are therefore set again each time.
    static Tag labelled;
    static bool throws;
    static std::vector<size_t> attribs_seen;
    labelled = faces[1];
    throws = retry_throws;
    attribs_seen.clear();
    const QK_DEBUG_fault_t fault{"QK_GROUP_add_entities",
                                 0,
                                 2,
                                 [](void*) {
                                   attribs_seen.push_back(AttribsOf(labelled).size());
                                   if (throws && attribs_seen.size() == 2)
                                     throw std::runtime_error("retry abandoned");
                                 },
                                 nullptr,
                                 0,
                                 QK_ERROR_group_closed,
                                 QK_ERROR_mild};
    QK_DEBUG_inject_fault(&fault);

    if (retry_throws) {
      EXPECT_THROW(Group::AddEntities(group, Tags{faces[1]}), std::runtime_error);
    } else {
      EXPECT_EQ(Group::AddEntities(group, Tags{faces[1]}), QK_ERROR_group_closed);
    }
    // Removed before the results are checked; the lines since the injection use only EXPECT
    // checks, so none can return early and leave it active.
    QK_DEBUG_inject_fault(nullptr);
    // One attribute at the first attempt and none at the retry shows both that they were lifted
    // and that there was exactly one retry.
    EXPECT_THAT(attribs_seen, ElementsAre(1, 0)) << retry_throws;
    EXPECT_THAT(AttribsOf(faces[1]), SizeIs(1)) << retry_throws;
    Tags members;
    EXPECT_OK(Group::AskEntities(group, members));
    EXPECT_THAT(members, ElementsAre(faces[0])) << retry_throws;
  }
}

}  // namespace
}  // namespace qmr::ToQKApi
