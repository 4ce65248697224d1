/* The public headers are C99, and the shared library answers a C program. */
#include "qdkernel.h"
#include "qmr.h"

int main(void) {
  const QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  int release = 0;
  return QMR_SESSION_ask_update_version(options.qmr_version, &release) != QMR_ERROR_no_errors ||
         release == 0;
}
