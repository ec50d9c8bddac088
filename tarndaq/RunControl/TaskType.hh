// Config::TaskType: the kinds of process in a DAQ job. Its value is the
// colour under which a process joins its local MPI communicator, so that all
// ranks of one task type share one communicator; the values are shared with
// the rest of the DAQ and must not change.
#ifndef tarndaq_RunControl_TaskType_hh
#define tarndaq_RunControl_TaskType_hh

#include <cstdint>

namespace tarn {
namespace Config {

enum TaskType : std::int32_t { BoardReaderTask = 1, AssemblerTask = 2, AggregatorTask = 3 };

static_assert(sizeof(TaskType) == 4, "TaskType is exchanged as a 4-byte value");

}  // namespace Config
}  // namespace tarn

#endif
