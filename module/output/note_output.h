/*
 * Declares the note and reference list writer.
 */
#ifndef SECTEX_MODULE_NOTE_OUTPUT_H
#define SECTEX_MODULE_NOTE_OUTPUT_H

#include "module/interface/export_job.h"

/* A mode outside 0 to 7 writes nothing and returns 0. */
extern "C" int32_t WriteNotes(ExportJob *job, sx_word *outputStream, int32_t key, int32_t mode);

#endif
