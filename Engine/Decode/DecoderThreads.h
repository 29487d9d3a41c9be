#pragma once
// How many threads decode the downloads (DownloadSettings::decoderThreads).

// The number of decoder threads for `requested`: 0 means one per logical
// processor; 1 (or a machine with one processor) means no thread of its own: the
// blocks are decoded on the thread that receives them. Any
// thread, after the processor count was read at start-up (LocalFileCheck.h).
unsigned ResolveDecoderThreads(unsigned requested);

// The window's choice: the environment variable TARNHOLT_DECODER_JOBS as a
// decimal count from 1 to 256; 0 (one per logical processor) when it is unset or
// anything else. Any thread.
unsigned DecoderThreadsFromEnvironment();
