#pragma once
// How many raster workers a frame is drawn with when the caller asks for "one per thread".

namespace platform::gpu {

/// The environment variable that sets the raster worker count (1..64), for players and benchmarks
/// on shared machines.
inline constexpr const char* kRasterWorkersVariable = "DW_RASTER_WORKERS";

/// The worker count from the variable's value, when it is a whole number from 1 to 64 (larger
/// values are capped at 64); otherwise cpusAllowed (at least 1, at most 64). value may be null
/// (the variable is not set). A value that is set but unusable is reported on stderr once per call.
int rasterWorkersFrom(const char* value, int cpusAllowed);

/// The number of processors this process may run on (its CPU affinity mask, as `taskset` sets
/// it), or the hardware thread count where the mask cannot be read. At least 1.
int allowedProcessorCount();

/// rasterWorkersFrom(the variable, allowedProcessorCount()).
int defaultRasterWorkers();

} // namespace platform::gpu
