// How much memory the program's big buffers (pictures, label maps, backups, decode buffers) may
// hold at once. A file of a few hundred kilobytes can declare, and a scheme can compute, a buffer
// larger than the machine's memory; every buffer whose size comes from such a declaration is
// weighed against this budget before it is taken, so the request ends in a message naming what
// asked for how much, instead of in swapping or the kernel's out-of-memory killer.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Megabytes; when set (and no budget was set by the program) it replaces the default share.
inline constexpr const char* kMemoryBudgetVariable = "VELMORA_MEMORY_MB";

// Half of the physical memory, and of the address-space limit when one is set: the rest is left
// to the system, the window and the libraries' own buffers.
std::uint64_t defaultMemoryBudget();

// The budget in force: the one set through setMemoryBudget, else the environment's, else the
// default share.
std::uint64_t memoryBudget();

// 0 goes back to the environment's or the default budget.
void setMemoryBudget(std::uint64_t bytes);

// Bytes held by large big buffers now (see big_buffer.h).
std::uint64_t bigBytesInUse();

// Throws velmora::Error when `bytes` more would take the big buffers past the budget. `what`
// names the buffer and its picture and starts the message, e.g. "Разметка частиц рисунка
// 60000 x 60000".
void checkMemory(const std::string& what, std::uint64_t bytes);

// A byte count for a message: "512 КБ", "437 МБ", "13,4 ГБ".
std::string memoryText(std::uint64_t bytes);

}  // namespace velmora
