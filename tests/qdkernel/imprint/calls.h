// The imprinting and filling calls, in short.
#pragma once

#include "qk/face_measures.h"
#include "qk/face_repair.h"
#include "qk/fill_hole.h"
#include "qk/imprint.h"
#include "qk/topology_edit.h"
#include "qk/trimmed_sheet.h"
#include "tests/support/inquiries.h"

namespace support {

struct Imprinted {
  Tags edges, faces;
};

// Runs a call whose last four outputs are its edges and its new faces.
template <class Call, class... Arguments>
Imprinted Imprint(Call call, Arguments... arguments) {
  // EXPECT_OK doesn't end the function, so these starting values are what Take receives when a
  // failed call writes nothing.
  int n_edges = 0, n_faces = 0;
  Tag *edges = nullptr, *faces = nullptr;
  EXPECT_OK(call(arguments..., &n_edges, &edges, &n_faces, &faces));
  return {Take(n_edges, edges), Take(n_faces, faces)};
}

// The call wants the parameter before the direction, the reverse of the order here.
inline Imprinted SplitAt(Tag face, int direction, double param) {
  return Imprint(QK_FACE_split_at_param, face, param, direction, nullptr);
}

// Releases the tracking.
inline Tags ProductsOf(QK_TOPOL_track_r_t& tracking) {
  Tags products;
  for (int i = 0; i < tracking.n_track_records; ++i) {
    const QK_TOPOL_track_record_r_t& record = tracking.track_records[i];
    // The tags are copied out, because the records go when the tracking is released below.
    products.insert(products.end(), record.product_topols,
                    record.product_topols + record.n_product_topols);
  }
  EXPECT_OK(QK_TOPOL_track_r_f(&tracking));
  return products;
}

inline Tags Repair(Tag face) {
  QK_TOPOL_track_r_t tracking{};
  EXPECT_OK(QK_FACE_repair(face, nullptr, &tracking));
  return ProductsOf(tracking);
}

struct TrimmedSheet {
  Tag body = QK_ENTITY_null;
  int status = 0;
};

// A sheet from the face's trimmed surface.
inline TrimmedSheet Retrim(Tag face, double precision) {
  QK_FACE_output_surf_trimmed_o_t options = QK_FACE_output_surf_trimmed_o_default();
  // The curves are held to a tenth of the precision at which the sheet is then made from them:
  // 1e-7 for a precision of 1e-6.
  options.curve_tolerance = precision / 10;
  Tag surface = QK_ENTITY_null;
  QK_LOGICAL_t sense = true;
  QK_SURF_trim_data_t trim{};
  EXPECT_OK(QK_FACE_output_surf_trimmed(face, &options, &surface, &sense, &trim, nullptr, nullptr,
                                        nullptr));
  TrimmedSheet sheet;
  EXPECT_OK(
      QK_SURF_make_sheet_trimmed(surface, trim, precision, nullptr, &sheet.body, &sheet.status));
  // The sheet has been made by now, so the arrays that describe its trimming can go. Those that
  // were left null are passed over.
  for (void* array :
       std::initializer_list<void*>{trim.spcurves, trim.intervals, trim.trim_loop, trim.trim_set}) {
    if (array) QK_MEMORY_free(array);
  }
  return sheet;
}

// Deletes the face, and gives the edges round the hole.
inline Tags PunchOut(Tag face) {
  // The edges have to be listed while the face still exists. Any that vanish along with it are
  // then dropped, so the ones returned are still edges of the body and can be passed to Fill.
  Tags edges = EdgesOf(face);
  int n_bodies = 0;
  EXPECT_OK(QK_FACE_delete(1, &face, QK_FACE_heal_none, true, false, &n_bodies, nullptr, nullptr));
  std::erase_if(edges, [](Tag edge) { return !IsAlive(edge); });
  return edges;
}

// With a patch where no sheet is given. Returns the status.
inline int Fill(Tag body, const Tags& edges, Tag sheet = QK_ENTITY_null) {
  QK_BODY_fill_hole_o_t options = QK_BODY_fill_hole_o_default();
  options.method = sheet ? QK_fill_hole_trim_sheet : QK_fill_hole_make_patch;
  options.sheet = sheet;
  int status = 0;
  const QK_ERROR_code_t code = QK_BODY_fill_hole(body, std::ssize(edges), edges.data(), 1e-5,
                                                 &options, nullptr, &status, nullptr, nullptr);
  // The error code and the status have to agree: either both report success or neither does.
  // Callers can therefore test the status alone.
  EXPECT_EQ(code == QK_ERROR_none, status == QK_fill_hole_ok);
  return status;
}

}  // namespace support
