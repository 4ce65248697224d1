/* An application of the installed tree: cleans the first body of a part file, and fails unless the
 * body had faults and its cleaned copy has none. */
#include <stdio.h>

#include "qdkernel.h"
#include "qmr.h"

/* Returns the number of faults found, or -1 when the check itself fails, which keeps a failed
   check apart from a body without faults. */
static int CountFaults(QK_BODY_t body) {
  QK_BODY_check_o_t options = QK_BODY_check_o_default();
  int n_faults = -1;
  options.max_faults = 1000;
  if (QK_BODY_check(body, &options, &n_faults, NULL) != QK_ERROR_none) return -1;
  return n_faults;
}

static int CleanFirstBody(const char* path) {
  int n_parts = 0, faults_before = 0, faults_after = 0;
  QK_PART_t* parts = NULL;
  QK_BODY_t cleaned = QK_ENTITY_null;
  QK_TOPOL_track_r_t tracking;
  QMR_BODY_clean_o_t options = QMR_BODY_clean_o_default();
  QMR_ERROR_code_t code;

  if (QK_PART_receive(path, &n_parts, &parts) != QK_ERROR_none || n_parts < 1) {
    fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  faults_before = CountFaults(parts[0]);
  options.tracking_type = QMR_clean_tracking_no;
  code = QMR_BODY_clean(parts[0], &options, &cleaned, &tracking);
  faults_after = CountFaults(cleaned);
  printf("clean: code %d, faults %d before, %d after\n", code, faults_before, faults_after);
  QK_MEMORY_free(parts);
  /* A count of -1 fails on either side of the clean, by `<= 0` before it and by `!= 0` after it.
     With no error code, 3 faults before and 0 after give 0, which becomes the exit status. */
  return code != QMR_ERROR_no_errors || faults_before <= 0 || faults_after != 0;
}

int main(int argc, char** argv) {
  int failed = 0;
  /* Wrong usage exits with 2, while a failed session start, read or clean exits with 1. */
  if (argc != 2) {
    fputs("usage: clean_block PART.qx\n", stderr);
    return 2;
  }
  if (QK_SESSION_start(NULL) != QK_ERROR_none) return 1;
  failed = CleanFirstBody(argv[1]);
  QK_SESSION_stop();
  return failed;
}
