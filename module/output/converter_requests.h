// The converter's one callback: output text, look-ups, images, host calls.
#ifndef SECTEX_MODULE_CONVERTER_REQUESTS_H
#define SECTEX_MODULE_CONVERTER_REQUESTS_H

#include "module/interface/export_job.h"

extern "C" intptr_t ConverterRequest(ExportJob *job, int32_t code, intptr_t p, intptr_t n);

#endif
