// The kernel list of benchmark builds (see kernel_record.h); empty otherwise.
#include "render/kernel_record.h"

#ifdef QUORVELT_RECORD_KERNELS
KernelRecord kernel_record;
#endif
