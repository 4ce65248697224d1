/* Runs a program of the documentation, built with its `main` renamed, and fails if it leaves any
 * array that the kernel or the library handed it unfreed. */
#include <stdio.h>

#include "qdkernel.h"

int DocumentedMain(int argc, char** argv);

int main(int argc, char** argv) {
  const int failed = DocumentedMain(argc, argv);
  QK_DEBUG_counts_t counts;
  if (QK_DEBUG_ask_counts(&counts) != QK_ERROR_none) return 1;
  if (counts.n_blocks != 0) {
    fprintf(stderr, "%d arrays left unfreed\n", counts.n_blocks);
    return 1;
  }
  return failed;
}
