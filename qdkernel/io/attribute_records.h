// The fields of attribute definitions and of attributes.
#pragma once

#include "qdkernel/io/fields.h"
#include "qdkernel/store/attribute.h"

namespace qk {

void WriteAttdef(const AttdefForm& form, FieldWriter& out);

// The session's definition of that name, which must agree with the file's, or else a new one.
Attdef ReadAttdef(FieldReader& in);

// Pointers mean nothing in another process: only their number is kept.
void WriteAttribFields(Attrib attrib, FieldWriter& out);
void ReadAttribFields(FieldReader& in, Attrib attrib);

}  // namespace qk
