// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the shell's process gives memory back to the system.
#include <malloc.h>

namespace common {

// Blocks of a megabyte and more get pages of their own, handed back when freed. glibc otherwise
// raises that bound to the largest mapped block freed so far (up to 32 MiB): after one big upload
// or board, every page image, data URL and piece of one to 32 MiB is carved from the heap, and what
// they leave free stays with the process for good (a first PDF import kept 23 MiB of it, start-up
// 12 MiB; bench_pdf_import). Called first thing in main(), before any thread starts.
inline void handBackBigBlocks() { mallopt(M_MMAP_THRESHOLD, 1 << 20); }

}  // namespace common
